#pragma once
// The private half of the loopback test universe's login key pair. The client's built-in login
// cipher parameters are the public half (the 1024-bit MODP group of RFC 2409 with generator 2,
// and Y = 2^y mod p); a test universe or a test that must read a login answer needs y. Never
// used outside tests.

namespace testsupport
{
// y, lower-case hexadecimal.
inline constexpr const char* k_TestUniversePrivateExponent =
    "246bb89048e48c986cc8af3fb9a57f0f2dbe7f73168b814c1d79074ab21d3cccc3ff285defe87b91f2300c831f2812a6"
    "3c53c5d17b5190699b1c69425aa57a20d7f4bab2216e7c02666a56639bb85a35600fd4ffb246b4024ca7e4daaba6ffd0"
    "03d2ebc967318d99eea817c77159e115be05e3d86f4f15ce76d4ade393c6116d";
} // namespace testsupport
