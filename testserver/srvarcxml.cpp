#include "srvarcxml.h"

#include <stdio.h>

#include <stdexcept>

namespace tqsrv {

namespace {

// Also replaces the double quote, so one function serves for content and for attribute values,
// which are written in double quotes. Text that is already escaped is escaped again.
std::string escape(const std::string &text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// A key's value as text: strings as they are, numbers in decimal.
bool valueText(const Json &j, const char *key, std::string &out)
{
    // A null counts as missing, and out is then left alone. Strings are copied directly because
    // dump() would put quotes round them.
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return false;
    out = it->is_string() ? it->get<std::string>() : it->dump();
    return true;
}

// Upper case without a prefix, so 1000 becomes "3E8". 64 bits need at most 16 digits, which fits
// the buffer.
std::string hex(uint64_t value)
{
    char text[24];
    snprintf(text, sizeof text, "%llX", (unsigned long long)value);
    return text;
}

std::string attribute(const char *name, const std::string &value) { return std::string(" ") + name + "=\"" + escape(value) + "\""; }

// Keeps the order of keys and leaves out those the object lacks.
std::string attributes(const Json &j, std::initializer_list<const char *> keys)
{
    std::string out, v;
    for (const char *k : keys)
        if (valueText(j, k, v)) out += attribute(k, v);
    return out;
}

// A usr element; the hit text names participants by oid, a session text
// also by uid and dn.
std::string user(const Json &u, bool session)
{
    return "<usr" + (session ? attributes(u, {"uid", "oid", "dn", "fn", "ln", "name"}) : attributes(u, {"oid", "fn", "ln", "name"})) +
           "/>";
}

std::string users(const Json &j, const char *key, bool session)
{
    std::string out;
    auto it = j.find(key);
    if (it != j.end() && it->is_array())
        for (const Json &u : *it) out += user(u, session);
    return out;
}

// Leaves the element open for the caller to close. A time that is not an unsigned number is left
// out.
std::string convStart(const Json &s)
{
    std::string out = "<conv";
    auto time = s.find("time");
    if (time != s.end() && time->is_number_unsigned()) out += attribute("time", hex(time->get<uint64_t>()));
    return out + attributes(s, {"type", "cid"}) + ">";
}

// Does not escape content, so callers escape plain text first.
std::string element(const char *name, const std::string &content)
{
    return std::string("<") + name + ">" + content + "</" + name + ">";
}

std::string event(const Json &e)
{
    std::string out = "<evt" + attributes(e, {"type"});
    auto time = e.find("time");
    if (time != e.end() && time->is_number_unsigned()) out += attribute("time", hex(time->get<uint64_t>()));
    out += attributes(e, {"pidx", "sidx"}) + ">";
    out += users(e, "users", true) + users(e, "targets", true);
    std::string v;
    // Entities mean nothing inside CDATA, so this value goes in as it is, unlike txt below.
    if (valueText(e, "cdata", v)) out += "<![CDATA[" + v + "]]>";
    if (valueText(e, "txt", v)) out += element("txt", escape(v));
    if (valueText(e, "msg_type", v)) out += element("msg_type", v);
    if (valueText(e, "not_type", v)) out += element("not_type", v);
    return out + "</evt>";
}

// Thirty nested elements, properly closed: the depth alone is unusual.
std::string deep()
{
    std::string out;
    for (int i = 0; i < 30; i++) out += "<robots_noindex>";
    for (int i = 0; i < 30; i++) out += "</robots_noindex>";
    return out;
}

std::string cut(std::string text) { return text.substr(0, text.size() / 2); }

}  // namespace

// The empty name is what "arcset" passes when the key is absent. An unknown name throws, and
// Archive::control turns that into its error answer.
ArcMalform arcMalformFromText(const std::string &name)
{
    if (name.empty() || name == "none") return ArcMalform::None;
    if (name == "truncated") return ArcMalform::Truncated;
    if (name == "no_conv_end") return ArcMalform::NoConvEnd;
    if (name == "deep") return ArcMalform::Deep;
    if (name == "huge_len") return ArcMalform::HugeLen;
    throw std::runtime_error("malform is one of none, truncated, no_conv_end, deep, huge_len");
}

std::string arcHitXml(const Json &s)
{
    std::string out = convStart(s) + escape(s.value("summary", std::string())) + "</conv>";
    if (s.value("hit_part", true)) out += "<part>" + users(s, "participants", false) + "</part>";
    std::string v;
    if (valueText(s, "aid", v)) out += element("aid", escape(v));
    if (valueText(s, "file", v)) out += element("file", escape(v));
    if (valueText(s, "slen", v)) out += element("slen", escape(v));
    return out;
}

// NoConvEnd changes nothing here; it acts only on session texts. Deep needs at least one session,
// as the nesting goes in front of the first hit.
std::string arcResultsXml(const std::vector<const Json *> &sessions, ArcMalform malform, size_t pageHits,
                          size_t pagePad)
{
    std::string out = "<results>";
    if (pagePad) {
        out += "<pad>";
        // "<a/>" is 4 bytes, so a pagePad of 10 gives 2 elements, 8 bytes, besides the pad tags.
        for (size_t i = 0; i < pagePad / 4; i++) out += "<a/>";
        out += "</pad>";
    }
    for (size_t i = 0; i < sessions.size(); i++) {
        std::string hit = arcHitXml(*sessions[i]);
        // The length in bytes after escaping, so the hit is built first. HugeLen states a length
        // far beyond the text.
        std::string len = malform == ArcMalform::HugeLen ? "4000000000" : std::to_string(hit.size());
        if (malform == ArcMalform::Deep && i == 0) out += deep();
        out += "<hit number=\"" + std::to_string(i + 1) + "\"><iteminfo len=\"" + len + "\">" + hit + "</iteminfo></hit>";
    }
    // Empty hits continue the numbering: 3 sessions with pageHits 5 add numbers 4 and 5.
    for (size_t i = sessions.size(); i < pageHits; i++)
        out += "<hit number=\"" + std::to_string(i + 1) + "\"><iteminfo len=\"0\"></iteminfo></hit>";
    out += "</results>";
    return malform == ArcMalform::Truncated ? cut(out) : out;
}

// HugeLen has no effect here, since a session text states no length.
std::string arcSessionXml(const Json &s, ArcMalform malform)
{
    std::string out = convStart(s) + "<part>" + users(s, "participants", true) + "</part>";
    if (malform == ArcMalform::Deep) out += "<evt type=\"3\">" + deep() + "</evt>";
    auto events = s.find("events");
    if (events != s.end() && events->is_array())
        for (const Json &e : *events) out += event(e);
    if (malform != ArcMalform::NoConvEnd) out += "</conv>";
    return malform == ArcMalform::Truncated ? cut(out) : out;
}

}  // namespace tqsrv
