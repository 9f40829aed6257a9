// The file handlers. Sizes are decimal texts; a size that is not one is
// refused like a missing field.
#include "srvfiles.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "srvconf.h"
#include "srvsignin.h"

namespace tqsrv {

namespace {

// Connects the "sendfile" and "getfile" commands and the control verb "files" to a FileService.
// "sendfile" checks the request, gets the members from srvConfMembers, records the offer in the
// service and pushes an event to the members' sessions. "getfile" asks offeredTo() first and then
// returns what details() gives. Nothing is kept here: ids, tokens and bytes live in the service.
enum : uint16_t {
    kTagReply = 134,
    kTagConference = 128,
    kTagFileInfo = 131,
    kTagConferenceId = 146,
    kTagHash = 348,
    kTagSize = 349,
    kTagName = 350,
    kTagFileId = 351,
    // The event carries the file id under this tag, while the "sendfile" reply and the "getfile"
    // request use kTagFileId.
    kTagOfferedId = 353,
    kTagToken = 356,
    kTagEventCode = 6012,
    kTagGuid = 6017,
    kTagSource = 6021,
    // Not a tag but the value sent under kTagEventCode.
    kEventFileOffered = 109,
};

// A null list gives null, so one check by the caller covers a missing outer field and a missing or
// textless inner one.
const Field *nestedText(const Field *list, uint16_t tag)
{
    if (!list) return nullptr;
    const Field *f = findField(list->items, tag);
    return f && f->hasText ? f : nullptr;
}

// At most 19 digits, so the value fits: 9999999999999999999 is below 2^64, while 20 digits could
// overflow. Signs and blanks are refused, and out keeps its value on failure.
bool decimal(const std::string &text, uint64_t &out)
{
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    out = strtoull(text.c_str(), nullptr, 10);
    return true;
}

}  // namespace

// The lambdas hold a reference to the service, so it must outlive the last call of these handlers.
void registerFiles(Server &server, FileService &service)
{
    // Offered by a member of the conference to its members, whatever DNs the
    // request names.
    server.handle("sendfile", [&service](Server &s, int session, const Request &req) {
        Reply reply;
        std::string sender = signInDnOf(s, session);
        const Field *conf = findField(req.fields, kTagConference), *info = findField(req.fields, kTagFileInfo);
        const Field *guid = nestedText(conf, kTagConferenceId), *name = nestedText(info, kTagName);
        const Field *size = nestedText(info, kTagSize), *hash = nestedText(info, kTagHash);
        uint64_t bytes = 0;
        std::vector<std::string> members;
        if (sender.empty()) {
            reply.result = kResultNotSignedIn;
            return reply;
        }
        if (!guid || !name || !size || !hash || !decimal(size->text, bytes)) {
            reply.result = kResultBadOffer;
            return reply;
        }
        // A non-zero result is the refusal itself. The offer comes after this test, so a refused
        // request leaves no entry behind.
        if ((reply.result = srvConfMembers(s, session, guid->text, members))) return reply;
        std::string id, token;
        service.offer(name->text, bytes, hash->text, members, id, token);
        reply.fields.push_back(
            Field::list(kTagReply, {Field::textField(kTagToken, token), Field::textField(kTagFileId, id)}));
        std::vector<Field> event{Field::number(kTagEventCode, kTypeU32, kEventFileOffered),
                                 Field::textField(kTagSource, sender),
                                 Field::textField(kTagGuid, guid->text),
                                 Field::textField(kTagName, name->text),
                                 Field::textField(kTagOfferedId, id),
                                 Field::textField(kTagHash, hash->text),
                                 Field::textField(kTagSize, size->text)};
        // Skips the sending session, not the sender: another session signed in under a member's DN
        // gets the event, the sender's own included.
        for (const std::string &m : members)
            for (int other : signInSessionsOfDn(s, m))
                if (other != session) s.pushEvent(other, event);
        return reply;
    });
    // Only a user the file was offered to gets its download details.
    server.handle("getfile", [&service](Server &s, int session, const Request &req) {
        Reply reply;
        const Field *id = findField(req.fields, kTagFileId);
        std::string token, hash, me = signInDnOf(s, session);
        uint64_t size = 0;
        // Stays false when the request has no id text, because offeredTo() is then not called; the
        // answer becomes kResultNoFile.
        bool known = false;
        bool offered = id && id->hasText && service.offeredTo(id->text, me, known);
        if (me.empty()) reply.result = kResultNotSignedIn;
        else if (!known) reply.result = kResultNoFile;
        else if (!offered) reply.result = kResultNotOffered;
        else if (!service.details(id->text, token, hash, size)) reply.result = kResultNoFile;
        else
            reply.fields.push_back(Field::list(kTagReply, {Field::textField(kTagToken, token), Field::textField(kTagHash, hash),
                                                           Field::textField(kTagSize, std::to_string(size))}));
        return reply;
    });
    server.controlVerb("files", [&service](const std::string &rest) {
        Json answer = service.control(rest);
        answer["ok"] = true;
        return jsonDump(answer);
    });
}

}  // namespace tqsrv
