#pragma once
// Shared entry to TinyXML for every XML reader of the engine.
//
// TinyXML parses recursively, so text from outside passes a nesting-depth check first
// (XmlDepthWithinLimit); XmlParse runs that check and then parses. TinyXML's whitespace switch
// is process-wide: XmlInitialise sets it once (condensed, TinyXML's own default) and nothing
// else in the engine changes it. Both may be called from any thread; a document is used by one
// thread at a time.

#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <string>

class IOBuffer;

constexpr uint32_t k_XmlMaxDepth = 256;

// Sets TinyXML's process-wide switches once; later calls do nothing.
void XmlInitialise();

// True when no element of the text nests deeper than `maxDepth`. Comments, CDATA sections,
// declarations and quoted attribute values are skipped, so markup inside them does not count.
// Cost: one pass over the text.
bool XmlDepthWithinLimit(const char* text, size_t length, uint32_t maxDepth = k_XmlMaxDepth);

// Parses zero-terminated text into `document` (encoding detected by TinyXML). Text nesting too
// deep is not handed to TinyXML: the document then carries TinyXML's generic error
// (TIXML_ERROR); its description is TinyXML's "Error". A document type declaration's internal
// subset is skipped (its declarations are not used; the declaration stays as an unknown node).
// A parse that yields no root element (TIXML_ERROR_DOCUMENT_EMPTY) or stops before the end of
// the text, white space and comments aside (TIXML_ERROR_PARSING_UNKNOWN, as is an internal subset
// that is never closed), is a failure in the document's error state like any other; these carry
// no position (row and column 0, as TinyXML's own empty-document error).
// Returns !document.Error().
bool XmlParse(TiXmlDocument& document, const char* text);

// Reads the whole file at `path` (taken literally) into `buffer`, replacing its content, and
// leaves the position at 0. False when the file cannot be opened or read.
bool XmlLoadWholeFile(const char* path, IOBuffer& buffer);

// Writes `bytes` to `path` (taken literally) atomically: a temporary file is written, flushed
// and renamed over the target, so readers see the old or the new file, never a part.
bool XmlSaveAtomically(const char* path, const void* bytes, size_t count);
