// Privacy lists through the exports, over TLS on loopback against the test
// server with the users of settings-users.json.
#include "settingstest.h"

namespace {

class Privacy : public SettingsTest {};

TEST_F(Privacy, Placeholder) { ASSERT_EQ(0, login("pia", &user_)); }

} // namespace
