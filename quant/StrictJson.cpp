// StrictJson.cpp: nlohmann-json's parse, watched key by key for a key given twice.
#include "StrictJson.h"

#include <set>
#include <vector>

namespace
{

using nlohmann::json;

// An object or list being read: for an object the keys seen and the last, for a list how many
// of its items have begun.
struct Level {
    bool list = false;
    std::set<std::string> keys;
    std::string key;
    long items = 0;
};

// "compounds" -> "compound": what one item of a list is called.
std::string ItemOf(const std::string& list)
{
    if (list.size() > 1 && list.back() == 's')
        return list.substr(0, list.size() - 1);
    return list.empty() ? "item" : list + " item";
}

std::string Where(const std::vector<Level>& levels)
{
    std::string where;
    const auto add = [&where](const std::string& part) {
        where += (where.empty() ? "" : ": ") + part;
    };
    for (size_t i = 0; i < levels.size(); ++i) {
        if (levels[i].list)
            add(ItemOf(i > 0 ? levels[i - 1].key : std::string()) + " " +
                std::to_string(levels[i].items));
        else if (i + 1 == levels.size() || !levels[i + 1].list)
            add(levels[i].key); // a list's key is said with its items
    }
    return where;
}

} // namespace

JsonParse ParseStrictJson(const std::string& text, json* doc, std::string* where)
{
    std::vector<Level> levels;
    std::string twice;
    const auto watch = [&levels, &twice](int, json::parse_event_t event, json& parsed) {
        switch (event) {
        case json::parse_event_t::object_start:
        case json::parse_event_t::array_start:
            if (!levels.empty() && levels.back().list)
                ++levels.back().items;
            levels.emplace_back();
            levels.back().list = event == json::parse_event_t::array_start;
            break;
        case json::parse_event_t::object_end:
        case json::parse_event_t::array_end:
            if (!levels.empty())
                levels.pop_back();
            break;
        case json::parse_event_t::key:
            if (!levels.empty() && parsed.is_string()) {
                Level& object = levels.back();
                object.key = parsed.get<std::string>();
                if (!object.keys.insert(object.key).second && twice.empty())
                    twice = Where(levels);
            }
            break;
        case json::parse_event_t::value:
            if (!levels.empty() && levels.back().list)
                ++levels.back().items;
            break;
        }
        return true;
    };
    json parsed = json::parse(text, watch, false);
    if (parsed.is_discarded())
        return JsonParse::NotJson;
    if (!twice.empty()) {
        *where = twice;
        return JsonParse::KeyTwice;
    }
    *doc = std::move(parsed);
    return JsonParse::Parsed;
}
