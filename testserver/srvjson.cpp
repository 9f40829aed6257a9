/*
 * Converts wire fields to and from JSON. Reading checks the form recursively in fromJson, then
 * fieldFromJson passes the finished tree to unsendable(), so callers get a complete field or a
 * std::runtime_error. Writing recurses between fieldToJson and fieldsToJson, without those checks.
 * No state is kept between calls.
 */
#include "srvjson.h"

#include <stdexcept>

namespace tqsrv {

namespace {

const int kMaxJsonDepth = 200;

Field fromJson(const Json &j, int depth)
{
    // Bounds the recursion: the outermost field is depth 0, so 201 nested levels pass and the next
    // throws.
    if (depth > kMaxJsonDepth) throw std::runtime_error("fields nested too deep");
    if (!j.is_object()) throw std::runtime_error("a field must be an object");
    Field f;
    auto tag = j.find("tag");
    auto type = j.find("type");
    // The range is tested before get<uint16_t>() narrows the number; otherwise 65537 would become
    // tag 1. Negative and fractional numbers fail the unsigned test.
    if (tag == j.end() || !tag->is_number_unsigned() || *tag > 0xFFFF)
        throw std::runtime_error("field needs a tag from 0 to 65535");
    if (type == j.end() || !type->is_number_unsigned() || *type > 255)
        throw std::runtime_error("field needs a type from 0 to 255");
    f.tag = tag->get<uint16_t>();
    f.type = type->get<uint8_t>();
    auto method = j.find("method");
    if (method != j.end()) {
        if (!method->is_number_unsigned() || *method > 255) throw std::runtime_error("bad method");
        f.method = method->get<uint8_t>();
    }
    if (isTextType(f.type)) {
        auto text = j.find("text");
        // A missing or null text leaves hasText false, which keeps a null text distinct from "".
        if (text != j.end() && !text->is_null()) {
            if (!text->is_string()) throw std::runtime_error("text must be a string");
            f.hasText = true;
            f.text = text->get<std::string>();
        }
    } else if (isListType(f.type)) {
        auto items = j.find("items");
        if (items != j.end()) {
            if (!items->is_array()) throw std::runtime_error("items must be an array");
            for (const Json &item : *items) f.items.push_back(fromJson(item, depth + 1));
        }
        // A list's value is its item count, so a "value" given in the JSON is ignored: three items
        // give 3.
        f.value = f.items.size();
    } else {
        auto value = j.find("value");
        if (value != j.end()) {
            if (!value->is_number_unsigned()) throw std::runtime_error("value must be a number");
            f.value = value->get<uint64_t>();
        }
    }
    return f;
}

}  // namespace

Field fieldFromJson(const Json &j)
{
    std::vector<Field> one = {fromJson(j, 0)};
    std::string why = unsendable(one);
    if (!why.empty()) throw std::runtime_error(why);
    return std::move(one[0]);
}

std::vector<Field> fieldsFromJson(const Json &j)
{
    if (!j.is_array()) throw std::runtime_error("fields must be an array");
    std::vector<Field> out;
    // One bad element throws and discards the fields already converted.
    for (const Json &f : j) out.push_back(fieldFromJson(f));
    return out;
}

Json fieldToJson(const Field &f)
{
    Json j = {{"tag", f.tag}, {"type", f.type}, {"method", f.method}};
    if (isTextType(f.type)) {
        j["text"] = f.hasText ? Json(f.text) : Json(nullptr);
    } else if (isListType(f.type)) {
        j["value"] = f.value;
        j["items"] = fieldsToJson(f.items);
    } else {
        j["value"] = f.value;
    }
    return j;
}

Json fieldsToJson(const std::vector<Field> &fields)
{
    Json out = Json::array();
    for (const Field &f : fields) out.push_back(fieldToJson(f));
    return out;
}

Json requestToJson(const Request &req)
{
    Json j = {{"command", req.command}, {"fields", fieldsToJson(req.fields)}};
    if (req.hasHost) {
        j["host"] = req.host;
        j["port"] = req.port;
    }
    return j;
}

std::string jsonDump(const Json &j)
{
    // Output is compact, on one line. The default error handler would throw on invalid UTF-8.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace tqsrv
