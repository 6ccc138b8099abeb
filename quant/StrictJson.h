// StrictJson.h: JSON text as the method and calibration files are read: every key of an object
// given once. A key given twice says two things, and a reader that took the last would act on a
// field the lab may have meant to delete; it is refused, naming where. No toolkit; any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

enum class JsonParse { Parsed, NotJson, KeyTwice };

// Parses text into *doc. For KeyTwice, *where names the key as the messages do: "threshold",
// "compound 2: retention_s" (a list's items counted from 1, named after the list), "method:
// threshold"; the first such key in the text.
JsonParse ParseStrictJson(const std::string& text, nlohmann::json* doc, std::string* where);
