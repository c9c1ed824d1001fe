#pragma once
// Usage event reports: one HTTP GET per step of start-up, login and entry into the game, sent
// to the collector named by the configuration through the HTTP pusher.
//
// Every report URL is the prefix "<address>?category=<category>&platform=<platform>&action="
// followed by the action, then optionally "&value=<value>" and/or "&subscription_id=<id>".
// Action and value are percent-encoded (every byte outside A-Z a-z 0-9 - . _ ~ : is written as
// %XX), so a text can never add or change a query parameter; the identifier is decimal.
//
// Reporting is off (every send does nothing) until InitUsageEvents succeeds. The sends never
// block: they hand a copy of the URL to the pusher's queue. Any thread.

#include "EngineCode/CoreLibraries/Core/String/String.h"

#include <cstdint>

// Does nothing when any argument is empty; otherwise stores the prefix and initialises the
// HTTP pusher.
void InitUsageEvents(const String& address, const String& category, const String& platform);
// Turns reporting off again (the prefix is forgotten); for shutdown and tests.
void ResetUsageEvents();
bool AreUsageEventsEnabled();

void SendUsageEvent(const String& action);
void SendUsageEventValue(const String& action, const String& value);
void SendUsageEventSubscription(const String& action, int32_t subscriptionId);
void SendUsageEventValueSubscription(const String& action, const String& value, int32_t subscriptionId);

// The query-text escape used for action and value.
String EscapeUsageEventText(const String& text);
