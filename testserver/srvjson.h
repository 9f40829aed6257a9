// Fields in JSON, as the control channel, the scenario switches and the
// request log show them:
//   {"tag":146,"type":10,"method":0,"text":"a b"}   (text null: a null text)
//   {"tag":196,"type":8,"value":3}
//   {"tag":140,"type":15,"items":[...]}
#ifndef TQSRV_SRVJSON_H
#define TQSRV_SRVJSON_H

#include <nlohmann/json.hpp>

#include "srvwire.h"

namespace tqsrv {

using Json = nlohmann::json;

// Throws std::runtime_error with a readable message on a bad form or on a
// field that cannot be sent (see unsendable()).
Field fieldFromJson(const Json &j);
std::vector<Field> fieldsFromJson(const Json &j);

Json fieldToJson(const Field &f);
Json fieldsToJson(const std::vector<Field> &fields);
Json requestToJson(const Request &req);

// Bytes that may not be UTF-8, as a JSON-safe text (invalid bytes replaced).
std::string jsonDump(const Json &j);

}  // namespace tqsrv

#endif
