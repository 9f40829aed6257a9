// Resource ids of the client's language library (TQCL<code>.DLL) and of the
// branding library (TQCB32.DLL), shared by the client's code and by the
// resource scripts of every language library.
//
// The prefix of a name gives the kind of the resource, and the resource
// completeness test reads them that way: IDS_ string, IDD_ dialog template,
// IDM_ menu, IDA_ accelerator table, IDB_ bitmap, IDI_ icon, IDCUR_ cursor,
// IDAVI_ animation clip. IDC_ names a control inside a dialog template and
// ID_ a command of the menus and accelerators.
//
// A bitmap id n may have a companion n + 1 holding the same picture as a
// 32-bit bitmap with an alpha channel; the bitmap loader prefers it where
// the system can blend, and falls back to n.
//
// Grouped by the window or helper that uses them; every group's resources
// live in the script of the same name under standins/TQCLEN.
#ifndef TQCLRES_H
#define TQCLRES_H

// ---- application (app.rc) -----------------------------------------------------
#define IDS_APP_LINK 104            // address opened by the "more information" link
#define IDS_NO_SESSION 110          // format: application title
#define IDS_APP_TITLE 114           // caption of every message box; the branding library may override it
#define IDS_DIALOG_FONT 161         // face name of the dialog and interface font
#define IDS_DIALOG_FONT_FALLBACK 459 // face used when IDS_DIALOG_FONT is not installed
#define IDS_ABOUT_MENU 270          // format: application title
#define IDS_UPDATER_FAILED 306
#define IDS_URL_NOT_SIGNED_IN 566
#define IDS_NO_BROADCAST_RIGHT 280  // also the text of the administrator-locked error
#define IDS_NO_CONTACT_LIST_RIGHT 415
#define IDS_NAME_ORDER 436          // "1": last name first
#define IDS_FILTER_ALL_FILES 212
#define IDS_FILTER_TEXT_FILES 462
#define IDS_SAVE_AS_TITLE 463
#define IDS_TAB_CONTACTS 497        // tip of the contact list's tab

#define IDI_APP 50
#define IDCUR_HAND 202              // hand cursor for systems without IDC_HAND
#define IDAVI_SEARCHING 1470        // search progress; the branding library may override it

// ---- main window: menu bar and accelerators (main.rc) --------------------------
#define IDM_MAIN 1288
#define IDA_MAIN 1289
#define IDB_BACKGROUND 3056         // contact list background; the branding library may override it
#define IDB_TAB_CONTACTS 3122       // picture of the contact list's tab, at most 22 x 28
#define IDB_FOLDER_COLLAPSED 3154
#define IDB_FOLDER_EXPANDED 3156

#define ID_CHECK_UPDATE 1271
#define ID_INFO_PAGE 1309
#define ID_MOVE_CONTACT 1310
#define ID_TOGGLE_ACTIONS_COLLAPSED 1394
#define ID_NO_ACTION 1481
#define ID_SIGN_IN_NOW 1485         // also the control id of the reconnect banner
#define ID_TOGGLE_SORT 1486
#define ID_TOGGLE_QUIET 1487
#define ID_SAVED_STATUS_FIRST 1506  // 1506 + i: saved presence state i
#define ID_SAVED_STATUS_LAST 1538
#define ID_SIGN_IN 1551
#define ID_SIGN_IN_DIALOG 1552
#define ID_SIGN_OUT 1553
#define ID_PLUGIN_ACTION_FIRST 1565 // 1565 + i: plug-in menu action i
#define ID_PLUGIN_ACTION_LAST 1580
#define ID_PLUGINS 1596
#define ID_WEB_MEETING 1774
#define ID_EXIT 1775
#define ID_ALWAYS_ON_TOP 1776
#define ID_FILTER_ALL 1777
#define ID_START_CONVERSATION 1778
#define ID_FILTER_ONLINE 1779
#define ID_CLOSE_TO_TRAY 1781
#define ID_HELP 1785
#define ID_PREFERENCES 1786
#define ID_ADD_CONTACT 1788
#define ID_ORGANIZE 1789
#define ID_PROPERTIES 1790
#define ID_NEW_FOLDER 1792
#define ID_DELETE 1793
#define ID_RENAME 1794
#define ID_CUSTOM_STATUS 1795
#define ID_ABOUT 1799
#define ID_TOGGLE_ACTIONS 1871
#define ID_KEY_DELETE 1872
#define ID_KEY_ENTER 1873
#define ID_SELECT_ALL 1879
#define ID_WINDOWS_COLORS 1888
#define ID_CONTEXT_MENU 1889
#define ID_NEXT_TAB 1892
#define ID_IMPORT_CONTACTS 1894
#define ID_EXPORT_CONTACTS 1895
#define ID_SEND_FILE 1896
#define ID_SEND_EMAIL 1897
#define ID_CHANGE_PASSWORD 1898
#define ID_ARCHIVE_SEARCH 1901
#define ID_CHAT_ROOMS 1920
#define ID_PREVIOUS_TAB 1921
#define ID_BROADCAST 1922
#define ID_SYSTEM_BROADCAST 1923
#define ID_SHOW_BROADCASTS 1927
#define ID_BROADCAST_HISTORY 1931
#define ID_JOIN_CHAT_ROOM 1935

// ---- presence: selector, names and pictures (presence.rc) ----------------------
#define IDM_PRESENCE 1287           // sub-menu 0: the presence menu's own entries
#define IDS_PRESENCE_AVAILABLE 162
#define IDS_PRESENCE_TIP 164
#define IDS_PRESENCE_AWAY 173
#define IDS_PRESENCE_BUSY 174
#define IDS_PRESENCE_OFFLINE 175
#define IDS_PRESENCE_UNKNOWN 176
#define IDS_PRESENCE_IDLE 178
#define IDS_PRESENCE_SIGNED_OUT 245 // the own presence text while offline
#define IDS_PRESENCE_INVALID 456    // a contact the server does not know
#define IDS_TRAY_TIP 204            // format: application title, status text
#define IDS_TRAY_SIGNED_OUT 279     // the tray's status text while nobody is signed in
#define IDI_TRAY_OFFLINE 56         // tray pictures by the user's own presence
#define IDI_TRAY_AVAILABLE 57
#define IDI_TRAY_BUSY 58
#define IDI_TRAY_AWAY 59            // also Idle
#define IDB_AVAIL_ARROW 3040        // drop-down arrow of the selector
#define IDB_STATUS_STRIP 3054       // six square frames: status marks, the secure mark among them
#define IDB_AVAIL_INDENT 3076       // measured only: the indent of the user's name
#define IDB_SECURE_SPACE 3116       // measured only: the room kept for the secure mark
#define IDB_PRESENCE_AVAILABLE 3158
#define IDB_PRESENCE_AWAY 3160
#define IDB_PRESENCE_BUSY 3162
#define IDB_PRESENCE_OFFLINE 3164
#define IDB_PRESENCE_UNKNOWN 3166
#define IDB_PRESENCE_INVALID 3168

// ---- sign-in dialog (login.rc) -----------------------------------------------------
#define IDD_LOGIN 2038
#define IDS_LOGIN_TITLE 400         // format: application title
#define IDS_LOGIN_ADVANCED 251      // toggle button; " <<" or " >>" is appended
#define IDS_PASSWORD_EXPIRED_ASK 223
#define IDS_PASSWORD_EXPIRED_NOCHANGE 524
#define IDS_REMEMBER_NOT_ALLOWED 533
#define IDB_LOGIN_BANNER 3002       // also the banner of the change-password dialog
#define IDC_USERID 1317             // also the user name of the web-meeting sign-in
#define IDC_PASSWORD 1318           // also the new password and the room password
#define IDC_REMEMBER_PASSWORD 1319
#define IDC_SERVER 1321
#define IDC_PORT 1322
#define IDC_ADVANCED 1324
#define IDC_SERVER_LABEL 1327
#define IDC_PORT_LABEL 1328
#define IDC_BANNER 1329

// ---- connecting window and archive connection (connecting.rc) --------------------
#define IDD_CONNECTING 2039
#define IDS_CANCELLING 438
#define IDAVI_CONNECTING 1330       // the branding library may override it
#define IDC_CONNECT_STATUS 1331
#define IDC_CONNECT_ANIMATION 1332

// ---- reconnect banner and countdown (reconnect.rc) ---------------------------------
#define IDS_RECONNECT_LOST 276
#define IDS_SIGN_IN_LINK 469
#define IDS_RECONNECT_WAITING 420
#define IDS_RECONNECT_NOW 263
#define IDB_SIGN_IN_LINK 3096

// ---- web sign-in page (login.rc) ----------------------------------------------------
#define IDS_WEB_LOGIN_TITLE 641

// ---- server certificate (certtrust.rc) ----------------------------------------------
#define IDD_TRUST_CERT 2052
#define IDS_CERT_UNCHECKED 615      // format: host name
#define IDS_CERT_DETAILS 616        // format: host name, subject, issuer, valid from, valid to
#define IDC_CERT_DESCRIPTION 1943
#define IDC_VIEW_CERT 1942

// ---- account dialogs: password change and web-meeting sign-in (account.rc) ----------
#define IDD_CHANGE_PASSWORD 2014
#define IDD_WEB_MEETING_LOGIN 2051
#define IDC_NEW_PASSWORD_AGAIN 1545
#define IDC_OLD_PASSWORD 1546

// ---- web-meeting invitations (account.rc) --------------------------------------------
#define IDS_MEETING_INVITE 597
#define IDS_MEETING_KEY 602
#define IDS_MEETING_RUNNING_ASK 608
#define IDS_MEETING_END_FAILED 609

// ---- small question dialogs (questions.rc) -------------------------------------------
#define IDD_SORT_ARRANGE 2011
#define IDD_CONNECT_INTERNET 2048
#define IDS_SORT_ARRANGE_PROMPT 121
#define IDC_PROMPT 1225
#define IDC_DONT_ASK_AGAIN 1428

// ---- invalid contacts after sign-in (badcontacts.rc) ---------------------------------
#define IDD_BAD_CONTACTS 2049
#define IDC_BAD_CONTACT_LIST 1220

// ---- chat-room password (chatpassword.rc) ---------------------------------------------
#define IDD_CHAT_PASSWORD 2030
#define IDC_CHAT_PASSWORD_PROMPT 1436 // format: room name

// ---- URL commands (urlcmd.rc) ------------------------------------------------------------
#define IDS_URL_MISSING_PARAM 258   // format: the command word
#define IDS_URL_BAD_PARAMS 259
#define IDS_URL_NOT_TQIM 260
#define IDS_URL_UNKNOWN_COMMAND 261
#define IDS_URL_NO_COMMAND 262
// Questions before a command from outside acts for the user.
#define IDS_URL_CONFIRM_SEND_FILE 4700          // format: file, user
#define IDS_URL_CONFIRM_IMPORT 4701             // format: file
#define IDS_URL_CONFIRM_ADD_CONTACT 4702        // format: user
#define IDS_URL_CONFIRM_ADD_CONTACT_FOLDER 4703 // format: user, folder
#define IDS_URL_CONFIRM_JOIN_CHAT 4704          // format: room

// ---- sound events (sounds.rc) ------------------------------------------------------------
#define IDS_SOUND_FIRST_MESSAGE 437
#define IDS_SOUND_CONTACT_ONLINE 491
#define IDS_SOUND_CONTACT_OFFLINE 492
#define IDS_SOUND_MESSAGE_IN 493
#define IDS_SOUND_MESSAGE_OUT 494
#define IDS_SOUND_BROADCAST_IN 538
#define IDS_SOUND_SYSBROADCAST_IN 539

// ---- rich-text views: find, print, emoticons (richedit.rc) ----------------------------
#define IDS_PRINT_DOCUMENT 167
#define IDS_FIND_NOT_FOUND 188      // format: the searched text
#define IDB_EMOTICONS 3118          // twelve square frames, emoticons 0 to 11

// ---- dialog banner and collapsible panes (panes.rc) --------------------------------------
#define IDB_HEADER_TITLE 3086       // the banner's default picture at the left
#define IDB_HEADER_MIDDLE 3088      // tiled between the two pictures
#define IDB_HEADER_RIGHT 3090       // its height is the banner's height
#define IDB_PANE_ARROW 3072         // four frames: 2 collapsed, 3 expanded (0 and 1 the same on dark)

// ---- provider error messages (errors.rc) --------------------------------------------------
#define IDS_ERR_SERVER_RESPONSE 118 // also the TCP/IP error
#define IDS_ERR_DUPLICATE_FOLDER 119
#define IDS_ERR_INVALID_HOST 120
#define IDS_ERR_PASSWORD_INVALID 220
#define IDS_ERR_RIGHTS 222
#define IDS_ERR_USER_NOT_FOUND 241
#define IDS_ERR_GENERIC 247         // format: application title, raw error value
#define IDS_ERR_USER_DISABLED 252
#define IDS_ERR_DUPLICATE_STATUS 281
#define IDS_ERR_DUPLICATE_PARTICIPANT 299
#define IDS_ERR_DUPLICATE_CONTACT 300
#define IDS_ERR_CANT_ADD_SELF 301
#define IDS_ERR_TOO_MANY_CONTACTS 302 // also too many folders
#define IDS_ERR_SERVER_BUSY 303
#define IDS_ERR_CHAT_ACTIVE 314
#define IDS_ERR_CHAT_NOT_FOUND 321
#define IDS_ERR_CONFERENCE_RIGHTS 327
#define IDS_ERR_CONFERENCE_FULL 331
#define IDS_ERR_UNKNOWN_HOST 336
#define IDS_ERR_HOST_NOT_REACHABLE 337
#define IDS_ERR_CONNECTION_REFUSED 338
#define IDS_ERR_FEATURE_NOT_SUPPORTED 343
#define IDS_ERR_FILE_TOO_BIG 405
#define IDS_ERR_CONFERENCE_NOT_FOUND 406
#define IDS_ERR_DATA_OVERFLOW 425
#define IDS_ERR_DIRECTORY_FAILURE 430
#define IDS_ERR_SEARCH_NOT_FOUND 431
#define IDS_ERR_OBJECT_NOT_FOUND 432
#define IDS_ERR_DIRECTORY_UPDATE 433
#define IDS_ERR_EMPTY_MESSAGE 434
#define IDS_ERR_INVALID_CREDENTIALS 435
#define IDS_ERR_DIRECTORY_MEMORY 465
#define IDS_ERR_PASSWORD_EXPIRED 466
#define IDS_ERR_PROTOCOL 479
#define IDS_ERR_USER_BLOCKED 482
#define IDS_ERR_CREDENTIALS_MISSING 484
#define IDS_ERR_SESSION_NOT_FOUND 505
#define IDS_ERR_ARCHIVE_SEARCH 506
#define IDS_ERR_INVALID_LOGIN 508
#define IDS_ERR_NO_MORE_USERS 511
#define IDS_ERR_SSL_REQUIRED 526
#define IDS_ERR_UNTRUSTED_LDAP 619
#define IDS_ERR_DATABASE_FAILURE 620
#define IDS_ERR_DATABASE_UPDATE 621
#define IDS_ERR_DATABASE_MEMORY 622
#define IDS_ERR_FILE_STATUS 626
#define IDS_ERR_FILE_HASH 627
#define IDS_ERR_FILE_UPLOAD 628
#define IDS_ERR_FILE_DOWNLOAD 629
#define IDS_ERR_FILE_UNDERWAY 630
#define IDS_ERR_FILE_CANCELLED 631
#define IDS_ERR_FILE_LINK_INVALID 632
#define IDS_ERR_FILE_RIGHTS 633
#define IDS_ERR_MORE_FACTORS 642
#define IDS_ERR_INSUFFICIENT_ENROLLMENT 643

// ---- history files (history.rc) ---------------------------------------------------
#define IDS_SYSTEM_BROADCAST_LABEL 536 // recipient of a sent broadcast that went to everybody

#endif
