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
#define ID_KEY_RENAME 1877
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
// The dialog's own refusals of what was typed.
#define IDS_LOGIN_FIELD_TOO_LONG 4710 // format: the longest a field may be
#define IDS_LOGIN_BAD_PORT 4711

// ---- connecting window and archive connection (connecting.rc) --------------------
#define IDD_CONNECTING 2039
#define IDS_CANCELLING 438
#define IDAVI_CONNECTING 1330       // the branding library may override it
#define IDC_CONNECT_STATUS 1331
#define IDC_CONNECT_ANIMATION 1332

// ---- reconnect banner and countdown (reconnect.rc) ---------------------------------
#define IDS_RECONNECT_LOST 276
#define IDS_SIGN_IN_LINK 469
#define IDS_RECONNECT_WAITING 420   // format: the seconds left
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
#define IDS_URL_CONFIRM_EXIT 4705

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

// ==== chat rooms, broadcasts, personal history and the archive ===================
// Ids that two windows share are defined once, in the group of the window
// that uses them first; the others name them in their comments. Several of
// them are defined in the groups of the conversation windows further down:
// the views' context menu IDM_TRANSCRIPT, the pictures IDB_HEADER_SYSTEM_BROADCAST,
// IDB_ACTION_BROADCAST and IDB_HEADER_CHAT_ROOM, the icons IDI_CHAT_ROOM and
// IDI_BROADCAST, the toolbar strips IDB_TOOLBAR and IDB_TOOLBAR_RTL and the
// labels IDS_PARTICIPANTS_PREFIX, IDS_TRANSCRIPT_START and IDS_AUTO_REPLY_LABEL.

// ---- read-only text views: event picture, shared labels (viewers.rc) ---------------
#define IDB_EVENT 3114              // put around join, leave and invitation lines of a transcript
#define IDS_SYSTEM_BROADCAST_LABEL 536 // label and recipient of a system broadcast
#define IDS_VIEW_FULL 509           // a view that holds too much text takes no more
#define ID_VIEW_COPY 1839           // the commands of IDM_TRANSCRIPT
#define ID_VIEW_SELECT_ALL 1843
#define ID_ZOOM_LARGEST 1845        // 1845 to 1849: zoom 3/2, 4/3, normal, 3/4, 2/3
#define ID_ZOOM_LARGER 1846
#define ID_ZOOM_NORMAL 1847
#define ID_ZOOM_SMALLER 1848
#define ID_ZOOM_SMALLEST 1849
#define ID_KEY_CLOSE 1878           // keyboard forms of Close (1781), Copy, Print and Save
#define ID_KEY_COPY 1881
#define ID_KEY_PRINT 1883
#define ID_KEY_SAVE 1884

// ---- history window, store and loader (history.rc) ------------------------------
#define IDI_HISTORY 63
#define IDM_HISTORY 1676            // sub-menu 1 begins with 1933, 1934 and a separator,
                                    // all three removed for files of one kind
#define IDA_HISTORY 1677
#define ID_PRINT 1783
#define ID_SAVE_AS_TEXT 1831
#define ID_HISTORY_CONVERSATIONS 1933 // radio group with 1934
#define ID_HISTORY_BROADCASTS 1934
#define ID_REFRESH 1937
#define ID_KEY_REFRESH 1938
#define IDS_HISTORY_RECIPIENTS 317  // the loader's recipients line; names follow
#define IDS_HISTORY_RENAMED 342     // format: string 344 or 345, the new name of the file
#define IDS_HISTORY_UNREADABLE 344  // met while loading
#define IDS_HISTORY_UNREADABLE_NEW 345 // met while writing
#define IDS_HISTORY_KEPT 4791       // format: the file; a session kept until its file can be written
#define IDS_HISTORY_LOST_AT_EXIT 4792 // format: the files, one a line
#define IDS_HISTORY_NOT_CLEARED 4793 // format: the files, one a line
#define IDS_HISTORY_TITLE_SENT 576
#define IDS_HISTORY_TITLE_CONV 567  // format: partner name
#define IDS_HISTORY_TITLE_BROADCASTS 577 // format: partner name
#define IDS_HISTORY_TITLE_CHAT 578  // format: room name
#define IDS_SAVE_FILE_TITLE 623     // save dialog of a transferred file (filter: IDS_FILTER_ALL_FILES)
#define IDS_FILE_FETCHING 638       // format: file name
#define IDS_FILE_DOWNLOADED 639     // format: file name
// The link notices are IDS_ERR_FILE_LINK_INVALID (632) and IDS_ERR_USER_NOT_FOUND (241).

// ---- chat-room list (chatrooms.rc) ------------------------------------------------
#define IDD_CHAT_ROOMS 2021
#define IDC_ROOM_LIST 1603          // report list view: name, participants
#define IDC_JOIN_ROOM 1607
#define IDC_CREATE_ROOM 1608        // removed for users who may not create rooms:
#define IDC_DELETE 1407             // delete then takes its place and properties
#define IDC_ROOM_PROPERTIES 1655    // the place of delete (also remove in the organise dialog)
#define IDS_ROOMS_TIMEOUT 328
#define IDS_ROOMS_NONE 329
#define IDS_ROOM_DELETE_ASK 339     // format: room name
#define IDS_COLUMN_NAME 541         // rooms and the access list
#define IDS_COLUMN_PARTICIPANTS 550
// A wrong room password is IDS_ERR_PASSWORD_INVALID (220).

// ---- chat-room properties sheet, access page and topic (roomprops.rc) -------------
#define IDD_ROOM_GENERAL 2025       // the owner's page
#define IDD_ROOM_ACCESS 2027
#define IDD_ROOM_GENERAL_VIEW 2028  // everybody else's page, read only
#define IDD_CHAT_TOPIC 2032
#define IDD_ROOM_INFO 2034
#define IDC_ROOM_NAME 1602
#define IDC_ROOM_LIMIT 1604         // 1 to 500, with the spin IDC_SPIN
#define IDC_SPIN 1409               // up-down of the limit, the away minutes and the history count
#define IDC_ROOM_OWNER 1631
#define IDC_CHOOSE_OWNER 1632
#define IDC_ROOM_DISCLAIMER 1633
#define IDC_ROOM_DESCRIPTION 1634
#define IDC_ROOM_LIMIT_TEXT 1635
#define IDC_ROOM_ARCHIVE 1636       // a check box on the owner's page, a text on the other
#define IDC_ROOM_CREATOR 1637
#define IDC_ROOM_CREATED 1638
#define IDC_CLEAR_OWNER 1639
#define IDC_ROOM_PUBLISHED 1653
#define IDC_ROOM_PASSWORD_REQUIRED 1658
#define IDC_OWNER_PRESENCE 1669     // owner-drawn
#define IDC_ACCESS_LIST 1645
#define IDC_ADD_USERS 1605
#define IDC_REMOVE_USERS 1431       // also removes participants from the archive search
#define IDC_RIGHT_READ 1647         // rights bits 1, 2, 4, 8
#define IDC_RIGHT_SEND 1648
#define IDC_RIGHT_ACCESS 1649
#define IDC_RIGHT_MODERATE 1650
#define IDC_SET_PASSWORD 1651
#define IDC_REMOVE_PASSWORD 1652
#define IDC_TOPIC 1667
#define IDS_CLOSE 250               // Cancel's caption when a sheet only shows
#define IDS_ROOM_EXISTS 312         // format: room name
#define IDS_ROOM_UPDATE_FAILED 313  // format: room name
#define IDS_YES 325
#define IDS_NO 326
#define IDS_ROOM_CREATE_FAILED 330  // format: room name
#define IDS_RIGHT_SEND 408
#define IDS_ROOM_PROPERTIES 540
#define IDS_COLUMN_RIGHTS 542
#define IDS_RIGHT_READ 543
#define IDS_RIGHT_ACCESS 544
#define IDS_RIGHT_MODERATE 545
#define IDS_ROOM_EVERYONE 549       // the default row of the access list
#define IDS_ROOM_NAME_EMPTY 552

// ---- broadcast window (broadcasts.rc) ---------------------------------------------
#define IDD_BROADCASTS 2024
#define IDM_BROADCASTS 1626
#define IDA_BROADCASTS 1657
#define IDM_BROADCAST_LIST 1668     // sub-menu 0: context menu of the list
#define IDB_SORT_UP 3092            // column header marks of an ascending and a descending sort
#define IDB_SORT_DOWN 3094
#define IDC_ITEM_LIST 1441          // owner-drawn report list: broadcasts, archived sessions
#define IDC_DELETE_SELECTED 1623    // also the menu command
#define IDC_DELETE_ALL 1624
// Button and command 1781 (ID_CLOSE_TO_TRAY) hides the window.
#define ID_SELECT_ALL_ROWS 1492
#define ID_REPLY_CONVERSATION 1625
#define ID_TOGGLE_ON_TOP 1850
#define ID_ADD_SENDERS 1854
#define ID_SENDER_PROPERTIES 1856
#define ID_EMAIL_SENDER 1863
#define ID_SAVE_TEXT 1865           // the selected broadcasts, the shown archived session
#define ID_PRINT_TEXT 1867
#define IDS_FROM_LABEL 165          // the sender's name follows (also in the notification pop-up)
#define IDS_RECEIVED_LABEL 559      // the time follows
#define IDS_BROADCAST 528           // the document title follows the application title; a broadcast window's title
#define IDS_COLUMN_TIME 231
#define IDS_COLUMN_TEXT 232
#define IDS_COLUMN_SENDER 537
#define IDS_BROADCASTS_CAPTION 546  // format: number of broadcasts
#define IDS_BROADCASTS_CLOSE_ASK 547 // "\n\n" and string 548 follow
#define IDS_BROADCASTS_CLOSE_ASK2 548

// ---- archive search, results, connection and progress (archive.rc) ----------------
#define IDD_ARCHIVE_PROGRESS 2000
#define IDD_ARCHIVE_RESULTS 2001
#define IDD_ARCHIVE_CONNECTING 2016 // uses IDC_CONNECT_STATUS and IDC_CONNECT_ANIMATION
#define IDD_ARCHIVE_SEARCH 2046
#define IDM_ARCHIVE 1443
#define IDA_ARCHIVE 1554
#define IDB_SESSION_DOWNLOAD 3248
#define IDC_HELP_BUTTON 1323
#define IDC_SEARCH_PARTICIPANTS 1430
#define IDC_START_DATE 1432         // date pickers made at run time beside their labels
#define IDC_END_DATE 1433
#define IDC_START_LABEL 1434
#define IDC_END_LABEL 1435
#define IDC_SEARCH_WORDS 1436
#define IDC_FIND_USERS 1539         // runs the user picker; also the directory search of the picker
#define IDC_PROGRESS_TEXT 1436
#define IDC_PROGRESS 1482
#define ID_SAVE_LIST 1866
#define ID_PRINT_LIST 1868
#define ID_NEW_SEARCH 1869
#define ID_NEXT_PAGE 1870
#define ID_PREVIOUS_PAGE 1900
#define ID_STOP_SEARCH 1902
#define IDS_TIP_SAVE_SESSION 1865   // toolbar tips and labels: the id of the command
#define IDS_TIP_SAVE_LIST 1866
#define IDS_TIP_PRINT_SESSION 1867
#define IDS_TIP_PRINT_LIST 1868
#define IDS_NEW_SEARCH 1869
#define IDS_NEXT_PAGE 1870
#define IDS_PREVIOUS_PAGE 1900
#define IDS_STOP_SEARCH 1902
#define IDS_START_FIELD 210         // the names of the date fields in IDS_BAD_DATE; 210 also heads
                                    // the available files' third column (who offered the file)
#define IDS_END_FIELD 230
#define IDS_COLUMN_FIRST_NAME 225
#define IDS_COLUMN_LAST_NAME 226
#define IDS_BAD_DATE 229            // format: field name
#define IDS_DATE_NOT_SET 238
#define IDS_JOINED 411
#define IDS_LEFT 413
#define IDS_ARC_LIST_TITLE 464
#define IDS_ARC_INVITED 472         // format: who invited, who was invited
#define IDS_ARC_LEFT 473            // format: who
#define IDS_ARC_REJECTED 474        // format: who
#define IDS_ARC_JOINED 475          // format: who
#define IDS_RESULTS_LAST_PAGE 477   // format: sessions found, first and last shown
#define IDS_RESULTS_PAGE 478        // format: sessions found, first and last shown
#define IDS_RESULTS_NONE 483
#define IDS_PARTICIPANTS 490        // also the participant pane's header
#define IDS_SUMMARY_FAILED 507
#define IDS_ARC_PROGRESS 515        // format: sessions collected, sessions found
#define IDS_ARC_SEARCHING 516
#define IDS_END_BEFORE_START 523
#define IDS_COLUMN_KIND 565
// Children the results window makes itself.
#define IDC_ARC_SPLITTER 1336       // static bar between the session list and the viewer
#define IDC_ARC_REBAR 1356
#define IDC_ARC_TOOLBAR 1359
#define IDC_ARC_BAND 1360           // the rebar band's id
#define IDC_ARC_VIEWER 1442         // read-only rich edit showing the selected session

// ==== preferences, plug-ins, automation and the small dialogs =====================

// ---- automation (automation.rc) ---------------------------------------------------
#define IDS_STATE_AVAILABLE 172     // the other state names are the presence names

// ---- preferences: frame, General, Message and Appearance pages (prefs.rc) ---------
#define IDD_PREFS_GENERAL 1296      // pages are child dialogs whose caption names them
#define IDD_PREFS_MESSAGE 1304
#define IDD_PREFS_APPEARANCE 1612
#define IDD_PREFERENCES 2035
#define IDC_PREF_PAGES 1220         // tree view
#define IDC_APPLY 1671
#define IDC_AWAY_MINUTES 1214       // 1 to 999, with the spin IDC_SPIN
#define IDC_ENTER_NEW_LINE 1236
#define IDC_START_WITH_WINDOWS 1237 // format: application title
#define IDC_SET_AWAY 1238
#define IDC_LANGUAGE 1239           // owner-drawn, sorted by the page
#define IDC_USE_SENDER_FONT 1240    // radio group with 1241
#define IDC_USE_OWN_FONT 1241
#define IDC_COMPOSE_FONT 1242
#define IDC_COMPOSE_PREVIEW 1243    // placeholder of the font preview
#define IDC_EMAIL_WHEN_OFFLINE 1248
#define IDC_ASK_BEFORE_LINKS 1286
#define IDC_ASK_TO_SAVE 1543
#define IDC_SHOW_AT_START 1555      // format: application title
#define IDC_CONTACTS_PREVIEW 1556   // placeholder of the font preview
#define IDC_EMOTICONS 1557
#define IDC_PROMPT_WHEN_OFFLINE 1611
#define IDC_CONTACTS_FONT 1627
#define IDC_KEEP_PASSWORD 1670
#define IDC_ALWAYS_ACCEPT 1673
#define IDS_AWAY_NOT_NUMBER 117
#define IDS_AWAY_TOO_LARGE 403      // format: the first value too large
#define IDS_AWAY_TOO_SMALL 404      // format: the last value too small
#define IDS_LANGUAGE_CHANGED 503    // format: application title
#define IDS_LANG_AF 124             // names of the language codes, 124 to 157
#define IDS_LANG_AR 125
#define IDS_LANG_CA 126
#define IDS_LANG_ZHCN 127
#define IDS_LANG_ZHTW 128
#define IDS_LANG_HR 129
#define IDS_LANG_CS 130
#define IDS_LANG_DA 131
#define IDS_LANG_NL 132
#define IDS_LANG_EN 133
#define IDS_LANG_ENGB 134
#define IDS_LANG_FI 135
#define IDS_LANG_FR 136
#define IDS_LANG_FRCA 137
#define IDS_LANG_DE 138
#define IDS_LANG_DECH 139
#define IDS_LANG_IW 140
#define IDS_LANG_EL 141
#define IDS_LANG_HU 142
#define IDS_LANG_IS 143
#define IDS_LANG_IT 144
#define IDS_LANG_JA 145
#define IDS_LANG_KO 146
#define IDS_LANG_NO 147
#define IDS_LANG_PL 148
#define IDS_LANG_PT 149
#define IDS_LANG_RU 150
#define IDS_LANG_SK 151
#define IDS_LANG_ES 152
#define IDS_LANG_SV 153
#define IDS_LANG_TH 154
#define IDS_LANG_TR 155
#define IDS_LANG_UK 156
#define IDS_LANG_HE 157

// ---- preferences: Alerts page (alerts.rc) ------------------------------------------
#define IDD_PREFS_ALERTS 1313
#define IDB_PLAY 3042
#define IDB_ALERT_SOUND 3082        // row marks, at most 20 pixels wide
#define IDB_ALERT_POPUP 3084
#define IDC_QUIET 1263
#define IDC_ALERT_SOUND 1277
#define IDC_ALERT_POPUP 1278
#define IDC_ALERT_FILE 1279
#define IDC_BROWSE 1280             // also the folder buttons of the file-transfer and history pages
#define IDC_ALERT_PLAY 1281         // shows IDB_PLAY
#define IDC_ALERT_EVENTS 1300       // owner-drawn report list view
#define IDS_WAVE_FILES 177
#define IDS_ALERT_SOUND_ON 346      // a row's state: string 348 or 349, then 346 or 347
#define IDS_ALERT_SOUND_OFF 347
#define IDS_ALERT_POPUP_ON 348
#define IDS_ALERT_POPUP_OFF 349
#define IDS_ALERT_BROWSE_TITLE 495  // format: the event's name

// ---- preferences: Privacy page and its user picker (privacy.rc) ---------------------
#define IDD_PREFS_PRIVACY 1314
#define IDD_PICK_CONTACTS 2002      // the picker's first page
#define IDB_LOCK 3070               // at most 16 pixels wide
#define IDC_PRIVACY_ADD 1269
#define IDC_PRIVACY_REMOVE 1270     // ID_KEY_DELETE (1872) removes as well
#define IDC_ALLOWED_LIST 1273       // owner-drawn list boxes, sorted by the page
#define IDC_DENIED_LIST 1274
#define IDC_MOVE_TO_ALLOWED 1444
#define IDC_MOVE_TO_DENIED 1445
#define IDC_PICKER_BANNER 1436      // placeholder of the banner, which takes its text
#define IDC_CONTACTS_PLACEHOLDER 1223 // replaced by a contact list (also in the organise dialog)
// IDC_FIND_USERS (1539) goes to the directory search pages.
#define IDS_PRIVACY_EVERYONE 228
#define IDS_PRIVACY_ADD_DENIED 233
#define IDS_PRIVACY_ADD_ALLOWED 234
#define IDS_PRIVACY_ALREADY_HERE 401
#define IDS_PRIVACY_IN_OTHER 402
#define IDS_PRIVACY_SELF 422
#define IDS_PRIVACY_CHANGED 614

// ---- preferences: File transfer and History pages (prefsfolders.rc) ---------------
#define IDD_PREFS_HISTORY 1678
#define IDD_PREFS_FILES 2053
#define IDC_HISTORY_COUNT 1285      // 1 to 5000, with the spin IDC_SPIN
#define IDC_HISTORY_DAYS 1337       // 1 to 10000, with the spin IDC_SPIN_DAYS
#define IDC_SPIN_DAYS 1412
#define IDC_STORE_HISTORY 1679
#define IDC_DISPLAY_HISTORY 1680
#define IDC_HISTORY_FOLDER 1681
#define IDC_CLEAR_HISTORY 1682
#define IDC_ALWAYS_DOWNLOAD 1944
#define IDC_DOWNLOAD_FOLDER 1945
#define IDC_DOWNLOAD_TO_FOLDER 1946
#define IDS_HISTORY_CLEARED 311
#define IDS_HISTORY_CLEAR_ASK 340   // format: days
#define IDS_HISTORY_FOLDER_TITLE 569
#define IDS_FOLDER_CREATE_ASK 574   // format: folder
#define IDS_FOLDER_IS_FILE 575      // format: folder
#define IDS_DOWNLOAD_FOLDER_TITLE 624
#define IDS_PATH_IS_DEVICE 603      // format: the path
#define IDS_FOLDER_NOT_WRITABLE 604 // format: the folder
#define IDS_SOUND_NOT_FILE 605      // format: the path

// ---- plug-ins dialog (plugins.rc) ---------------------------------------------------
#define IDD_PLUGINS 2017
#define IDC_PLUGIN_LIST 1220
#define IDS_COLUMN_PLUGIN 517
#define IDS_COLUMN_CREATOR 518
#define IDS_COLUMN_FILE 519
#define IDS_PLUGIN_BAD_FILE 520     // format: path, error code, line, reason
#define IDS_PLUGIN_REFUSED 4730     // format: path, reason (one of the four below)
#define IDS_PLUGIN_OUTSIDE_FOLDER 4731
#define IDS_PLUGIN_BAD_CLASS_ID 4732
#define IDS_PLUGIN_BAD_LINK 4733
#define IDS_PLUGIN_DECLARATION 4734

// ---- about dialog (about.rc) ----------------------------------------------------------
#define IDD_ABOUT 1305              // caption format: application title
#define IDB_ABOUT_BANNER 3050       // the dialog takes its width
#define IDS_ABOUT_HEADING 189
#define IDS_ABOUT_VERSION 190       // row labels 190 to 193 and 606
#define IDS_ABOUT_USER 191
#define IDS_ABOUT_SERVER 192
#define IDS_ABOUT_PORT 193
#define IDS_ABOUT_SECURE 447
#define IDS_ABOUT_MEETINGS 606

// ---- account dialogs (account.rc) -------------------------------------------------------
#define IDS_PASSWORDS_DIFFER 427

// ---- notices and questions (notices.rc) -------------------------------------------------
// The do-not-show-again box is IDC_DONT_ASK_AGAIN (1428), the notice IDC_PROMPT (1225).
#define IDD_CLOSE_NOTICE 2003       // caption and notice: format with the application title
#define IDD_OFFLINE_EMAIL 2013
#define IDD_SAVE_QUESTION 2045
#define IDC_OFFLINE_QUESTION 1436   // format: the contact's name
#define IDC_OFFLINE_EMAIL 1541      // radio group with 1542
#define IDC_OFFLINE_CONVERSATION 1542

// ---- contact-list dialogs (contactdlgs.rc) ----------------------------------------------
#define IDD_ORGANIZE 1405
#define IDD_SELECT_PARTICIPANTS 2036
#define IDC_ORGANIZE_ADD 1384
#define IDC_ORGANIZE_NEW_FOLDER 1246
#define IDC_ORGANIZE_PROPERTIES 1297
#define IDC_ORGANIZE_RENAME 1406
#define IDC_ORGANIZE_MOVE 1408      // IDC_DELETE (1407) removes
#define IDC_MOVE_DOWN 1403
#define IDC_MOVE_UP 1404
#define IDC_PARTICIPANTS_PLACEHOLDER 1430
#define IDS_COLUMN_FOLDER 293       // also in the import report
#define IDS_COLUMN_CONTACT 295      // also in the import report

// ---- update dialogs (update.rc) -----------------------------------------------------------
#define IDD_UPDATE_OPTIONAL 2004    // IDC_PROMPT: format with the application title
#define IDD_UPDATE_OPTIONAL_DESC 2005
#define IDD_UPDATE_GRACE 2006       // IDC_UPDATE_GRACE_TEXT instead of IDC_PROMPT
#define IDD_UPDATE_GRACE_DESC 2007
#define IDD_UPDATE_FORCED 2008      // IDC_PROMPT: format with the application title
#define IDD_UPDATE_FORCED_DESC 2009
#define IDC_UPDATE_DESCRIPTION 1467
#define IDC_UPDATE_REQUIRED 1468    // hidden by the optional dialogs
#define IDC_UPDATE_GRACE_TEXT 1469  // format: application title, sign-ins left
#define IDS_UPDATER_NOT_STARTED 580 // format: the updater's path

// ==== main window and contact list ==================================================

// ---- keys the main accelerator table adds (main.rc) ---------------------------------------
// The message loop sends them to the top-level window of the focus, so one
// key may mean different things in the main window and a conversation window.
#define ID_KEY_ALT_ENTER 1874       // main: properties of one contact; conversation: send
#define ID_KEY_SHIFT_ENTER 1875     // conversation: a line break
#define ID_KEY_CTRL_ENTER 1876      // conversation: a line break
#define ID_KEY_SEND 1880
#define ID_KEY_OPEN 1882
#define ID_KEY_PASTE 1885
#define ID_KEY_CUT 1886
#define ID_KEY_UNDO 1887
#define ID_KEY_NEXT_FIELD 1891      // Tab
#define ID_KEY_PREVIOUS_FIELD 1893  // Shift+Tab
#define ID_KEY_ESCAPE 1899          // cancels the connect, hides the pop-up, closes a conversation
#define ID_KEY_BOLD 1903
#define ID_KEY_ITALIC 1904
#define ID_KEY_UNDERLINE 1905

// ---- main window: tray menu and icons, sign-in and conversation texts (mainwnd.rc) ----
// The items the main menu gains at run time (inserted before their anchors in
// main.rc's IDM_MAIN) take the string of their own command id.
#define IDM_TRAY 1303               // sub-menu 0; its sub-menu 0 receives the presence entries
#define IDI_TRAY_OFFLINE 56
#define IDI_TRAY_AVAILABLE 57
#define IDI_TRAY_BUSY 58
#define IDI_TRAY_AWAY 59            // also idle
#define ID_SHOW_MAIN_WINDOW 1797    // the tray menu's default item
#define IDS_OWN_PRESENCE_OFFLINE 102 // also when joining from the chat-room list
#define IDS_NEW_FOLDER_NAME 105     // also the organize dialog's new folder
#define IDS_SIGNED_OUT_BY_SERVER 107
#define IDS_EMPTY_USER_ID 242       // format: application title
#define IDS_TRAY_OFFLINE 279        // the tray's status text while nobody is signed in
#define IDS_UPDATE_CHECK_FAILED 307
#define IDS_CONVERSATION_WITH_SELF 448 // also a start refused by the server (error 21)
#define IDS_END_CONVERSATIONS_ASK 457
#define IDS_SIGN_IN_AS 468          // format: the remembered user id
#define IDS_SIGN_IN_LINK_OTHER 470  // appended to IDS_SIGN_IN_LINK while a password is remembered
#define IDS_SIGN_IN_NOW 471         // the sign-in item while a reconnect is pending
#define IDS_MEETING_INVITATION_TEXT 589 // also the invitation dialog's text for a web meeting
#define IDS_MEETING_JOIN_FAILED 607
#define IDS_MEETING_NOT_RUNNING 610
#define IDS_MEETING_OPEN_FAILED 611
#define IDS_FILE_DOWNLOADING 634    // format: file name, percentage
#define IDS_FILE_UPLOADING 635      // format: file name, percentage
#define IDS_FILE_DOWNLOAD_DONE 636  // format: file name
#define IDS_FILE_UPLOAD_DONE 637    // format: file name
#define IDS_MENU_CHECK_UPDATE 1271
#define IDS_MENU_WEB_MEETING 1774
#define IDS_MENU_CHANGE_PASSWORD 1898
#define IDS_MENU_ARCHIVE_SEARCH 1901
#define IDS_MENU_CHAT_ROOMS 1920
#define IDS_MENU_BROADCAST 1922
#define IDS_MENU_SYSTEM_BROADCAST 1923
#define IDS_MENU_BROADCAST_HISTORY 1931
#define IDS_MENU_JOIN_CHAT_ROOM 1935
#define IDS_MENU_SEND_FILE 1896     // put back for a user with file transfer

// ---- notification pop-up (notify.rc) -------------------------------------------------------
#define IDB_NOTIFY_HEADER 3048      // the pop-up is this picture's width + 8 wide; at most 21 high
#define IDB_NOTIFY_OPTIONS 3046     // beside the footer's text
#define IDS_NOTIFY_OPTIONS 166      // footer; a click opens the preferences
#define IDS_NOTIFY_ONLINE 201
#define IDS_NOTIFY_OFFLINE 202
#define IDS_TRAY_TIP 204            // format: application title, status text

// ---- action pane (actionpane.rc) -------------------------------------------------------------
#define IDS_ACTIONS_TITLE 183       // also the header of a conversation's tasks pane
#define IDS_ACTIONS_TIP 184
#define IDS_ACTION_CONVERSATION 185
#define IDS_ACTION_ADD_CONTACT 186
#define IDS_ACTION_NEW_FOLDER 187
#define IDS_ACTION_BROADCAST 558
#define IDS_ACTION_WEB_MEETING 586
#define IDS_ACTION_SEND_FILE 625
#define IDB_ACTION_CONVERSATION 3170
#define IDB_ACTION_ADD_CONTACT 3172 // also the empty contact list's button
#define IDB_ACTION_NEW_FOLDER 3174
#define IDB_ACTION_SEND_FILE 3124   // also the tasks pane's send-file task
#define IDB_ACTION_BROADCAST 3142   // also the broadcast window's header and invite task, a broadcast session
#define IDB_ACTION_WEB_MEETING 3190 // also the tasks pane's web-meeting task

// ---- contact list control and tree (contacts.rc) --------------------------------------------
#define IDM_CONTACT_VIEW 1427       // sub-menu 0: the band's filter choice
#define IDM_CONTACT_CONTEXT 1298    // sub-menu 0: the rows' context menu; with nothing selected
                                    // its entry at position 1 is dropped with the row commands
#define IDB_FILTER_ONLINE 3064
#define IDB_FILTER_ALL 3066
#define IDB_INSERT_MARK 3108        // the drop position line
#define IDB_RIGHTS_STRIP 3150       // four square frames: moderator, owner, read only, may write
#define IDC_CONTACTS_PLACE 1223     // a placeholder the contact list control replaces (and its id)
#define ID_ADD_TO_CONTACTS 1299
#define ID_SEND_MESSAGE 1798
#define ID_INVITE_TO_MEETING 1801
#define ID_SEND_FILE_TO_CONTACT 1803
#define ID_SEND_BROADCAST 1924
#define ID_SEND_EMAIL_TO_CONTACTS 1925
#define ID_IGNORE 1928
#define ID_SHOW_HISTORY 1932        // also a conversation's history command
#define ID_REMOVE_PARTICIPANT 1936
#define IDS_CONTACTS_BAND_TIP 163
#define IDS_CONTACT_ERROR_USER 243  // format: application title
#define IDS_EMPTY_LIST_ADD 244
#define IDS_DELETE_FOLDERS_ASK 266
#define IDS_FOLDER_LIST_FULL 271    // format: the number of folders allowed
#define IDS_CONTACT_LIST_FULL 305   // format: the number of contacts allowed
#define IDS_INVITED 412             // the status text of an invited participant
#define IDS_OFFLINE_SOME 451        // the offline names follow, then IDS_OFFLINE_ASK
#define IDS_OFFLINE_ASK 453
#define IDS_MOBILE 584
#define IDS_MEETING_OFFLINE_SOME 591
#define IDS_MEETING_OFFLINE_ASK 592
#define IDS_MEETING_FAILED 593
#define IDS_MEETING_OFFLINE_MANY 598
#define IDS_OFFLINE_MANY 599
#define IDS_OFFLINE_ALL 600
#define IDS_MEETING_OFFLINE_ALL 601

// ---- contact properties (contactprops.rc) ----------------------------------------------------
#define IDD_CONTACT_PROPERTIES 1297
#define IDM_PROPERTY_COPY 1661      // sub-menu 0: copies the chosen detail
#define ID_COPY 1839                // also the conversation's copy command
#define IDC_NAME 1225               // a name field (the number is IDC_PROMPT's)
#define IDC_LIST 1220               // a list (the number is IDC_BAD_CONTACT_LIST's)
#define IDC_LABEL 1325              // a label the code rewrites, enables or hides
#define IDC_LAST_NAME 1215
#define IDC_SHOWN_USERID 1216
#define IDC_PRESENCE_TEXT 1226
#define IDC_FIRST_NAME 1228
#define IDC_FULL_NAME 1311
#define IDS_FULL_NAME_LABEL 249
#define IDS_ATTRIBUTE_COLUMN 268
#define IDS_VALUE_COLUMN 269
#define IDS_ATTR_MAIL 440
#define IDS_ATTR_LOCATION 441
#define IDS_ATTR_DESCRIPTION 442
#define IDS_ATTR_TELEPHONE 512
#define IDS_ATTR_MAILSTOP 513
#define IDS_ATTR_PERSONAL_TITLE 514

// ---- search wizards: criteria, results, contact picker (searchwizard.rc) ------------------
#define IDD_SEARCH_CRITERIA 1307    // wizard page
#define IDD_SEARCH_RESULTS 1308     // wizard page
#define IDD_PICK_FROM_CONTACTS 2040 // wizard page of the user picker and the participant wizard
#define IDA_SEARCH_RESULTS 1491
#define IDM_SEARCH_RESULTS 1662     // sub-menu 0: the result list's context menu
#define ID_SELECT_ALL_RESULTS 1492
#define ID_RESULT_COLUMN_FIRST 1495 // the column chooser: 1495 + i shows or hides the i-th column type
#define ID_RESULT_COLUMN_LAST 1501
#define ID_RESULT_REPAINT_FIRST 1502 // commands that only repaint the result list
#define ID_RESULT_REPAINT_LAST 1505
#define IDC_HEADER_PLACE 1436       // the banner's placeholder (the number is IDC_CHAT_PASSWORD_PROMPT's)
#define IDC_BASIC 1377
#define IDC_BY_NAME 1539            // also the picker's button to the directory search
#define IDC_BY_USERID 1540
#define IDC_SEARCH_DIRECTORY 1605
#define IDC_NAME_LABEL 1475
#define IDC_NAME_HINT 1250
#define IDC_FIRST_NAME_OP 1386
#define IDC_LAST_NAME_OP 1387
#define IDC_USERID_OP 1388
#define IDC_TITLE_OP 1471
#define IDC_DEPARTMENT_OP 1473
#define IDC_FIRST_NAME_EDIT 1381
#define IDC_LAST_NAME_EDIT 1382
#define IDC_USERID_EDIT 1383
#define IDC_TITLE_EDIT 1472
#define IDC_DEPARTMENT_EDIT 1474
#define IDC_FIRST_NAME_ROW 1476     // the advanced rows' labels
#define IDC_LAST_NAME_ROW 1477
#define IDC_USERID_ROW 1478
#define IDC_TITLE_ROW 1479
#define IDC_DEPARTMENT_ROW 1480
#define IDC_SEARCH_ANIMATION 1332   // the number is IDC_CONNECT_ANIMATION's
#define IDC_PROPERTIES 1249
#define IDC_STOP 1251
#define IDC_ADD 1384                // the results' add-to-contacts box; the custom states' New
#define IDC_RESULT_COUNT 1389
#define IDS_RESULT_COUNT 169        // format: results, selected rows
#define IDS_PICK_TITLE 179
#define IDS_CAPTION_OK 180          // Finish of the pickers' first pages; the import dialog's close
#define IDS_CAPTION_NEXT 181
#define IDS_CAPTION_FINISH 182      // Finish of the search pages
#define IDS_COLUMN_USERID 227       // also in the import report and the archive search
#define IDS_COLUMN_FULL_NAME 248
#define IDS_FOUND_USER_TITLE 254
#define IDS_OP_STARTS_WITH 255
#define IDS_OP_CONTAINS 256
#define IDS_OP_EQUALS 257
#define IDS_COLUMN_TITLE 264        // also the label of the attribute "title"
#define IDS_COLUMN_DEPARTMENT 265   // also the label of the attribute "ou"
#define IDS_COLUMN_PRESENCE 273
#define IDS_WILDCARD 277
#define IDS_WILDCARD_BASIC 278      // follows IDS_WILDCARD in the basic form
#define IDS_ADD_CONTACT_FINISH 407  // Finish's caption and the picker's heading when the chosen users are added
#define IDS_NO_SEARCH_RIGHT 418

// ---- custom presence states (states.rc) -----------------------------------------------------
#define IDD_CUSTOM_STATES 1293
#define IDD_CUSTOM_STATE_EDIT 1390
#define IDC_DELETE_ITEM 1221
#define IDC_EDIT_ITEM 1222
#define IDC_STATE_PRESENCE 1391
#define IDC_STATE_REPLY 1392
#define IDC_STATE_NAME 1393
#define IDS_STATE_NAME_EMPTY 267
#define IDS_STATES_IN_USE 527
#define IDS_STATE_IN_USE 582
#define IDS_STATES_CHANGED 613

// ---- contact list import and export (importexport.rc) -----------------------------------------
#define IDD_IMPORT_PROGRESS 2015
#define IDC_IMPORT_FOLDER 1549
#define IDC_IMPORT_PROGRESS 1550
#define IDC_DETAIL_TEXT 1436        // a text the code fills (the number is IDC_CHAT_PASSWORD_PROMPT's)
#define IDS_EXPORT_LONG_PATH 123
#define IDS_FILTER_CONTACT_LISTS 274
#define IDS_IMPORT_TITLE 275
#define IDS_EXPORT_TITLE 282
#define IDS_IMPORT_UNREADABLE 283   // format: path
#define IDS_IMPORT_NO_LIST 284      // format: path
#define IDS_IMPORT_DONE 286         // format: added
#define IDS_IMPORT_DONE_ISSUES 287  // format: added, total, duplicates, failed, report path
#define IDS_REPORT_ADDED 288
#define IDS_REPORT_NOT_ADDED 289
#define IDS_REPORT_DUPLICATE 290
#define IDS_REPORT_NO_USER 291
#define IDS_REPORT_ERROR 292
#define IDS_REPORT_ROOT 294
#define IDS_REPORT_HEADER 296
#define IDS_REPORT_DUPLICATES 297
#define IDS_REPORT_FAILED 298
#define IDS_EXPORT_DONE 308
#define IDS_EXPORT_FAILED 4720     // format: path
#define IDS_REPORT_LIST_FULL 309
#define IDS_IMPORT_ENDED_FULL 310   // put before IDS_IMPORT_DONE_ISSUES
#define IDS_REPORT_OWN_USER 439
#define IDS_IMPORT_FOLDER 443       // format: folder name
#define IDS_IMPORT_ROOT 444
#define IDS_IMPORT_PROGRESS 445     // format: entry, count
#define IDS_REPORT_OWN_USERS 449    // format: number of own-user entries
#define IDS_EXPORT_FILE_NAME 502

// ---- move contacts dialog (movecontacts.rc) ---------------------------------------------------
#define IDD_MOVE_CONTACTS 2042
#define IDC_TARGET_FOLDER 1410
#define IDS_ROOT_FOLDER 485         // also the add-name dialog's first entry

// ==== conversation windows ================================================================

// ---- conversation window: icons, cursors, menus and messages (convwnd.rc) ------------------
#define IDI_CONVERSATION 55
#define IDI_CHAT_ROOM 60            // also the chat-room list's
#define IDI_BROADCAST 61            // also the broadcast list's
#define IDI_SYSTEM_BROADCAST 62
#define IDCUR_SPLIT_ROWS 203        // the compose splitter
#define IDCUR_SPLIT_COLUMNS 204     // the side splitter
#define IDM_CONVERSATION 1333       // sub-menus: 0 file, 1 edit, 2 view, 3 actions, 4 help; the
                                    // window drops and inserts entries of 0 and 3 by position
#define IDM_BROADCAST 1622          // sub-menu 3 (recipients) is dropped in a system broadcast
#define ID_SAVE_AS 1784
#define ID_OPEN_SAVED 1830
#define ID_SAVE 1831
#define ID_SAVE_TO_SHARED 1832
#define ID_CHOOSE_FILE 1833
#define ID_AVAILABLE_FILES 1835
#define ID_EDIT_UNDO 1837
#define ID_EDIT_CUT 1838
#define ID_EDIT_PASTE 1840
#define ID_EDIT_DELETE 1841
#define ID_EDIT_FIND 1842
#define ID_EDIT_SELECT_ALL 1843
#define ID_EDIT_FONT 1844
#define ID_ZOOM_FIRST 1845          // 1845 + i: text size i + 1, from the largest to the smallest
#define ID_ZOOM_LAST 1849
#define ID_CONV_ALWAYS_ON_TOP 1850
#define ID_SHOW_TIMESTAMPS 1851
#define ID_SHOW_TOOLBAR 1852
#define ID_SHOW_SIDE_PANEL 1853
#define ID_ADD_PARTICIPANT_TO_CONTACTS 1854
#define ID_INVITE 1855
#define ID_ROOM_PROPERTIES 1856
#define ID_SEND 1858                // also the toolbar's send button
#define ID_EMAIL_PARTICIPANTS 1863
#define ID_FEEDBACK 1864
#define ID_SET_TOPIC 1919
#define ID_CONVERSATION_WITH_SELECTED 1926
#define ID_START_WEB_MEETING 1940
#define IDS_MESSAGE_TOO_LONG 103
#define IDS_LAST_RECEIVED 168       // format: date, time
#define IDS_SEND_FILE 171           // the file dialog's title; also the send-file task
#define IDS_OFFLINE_NO_SEND 194
#define IDS_SAVE_CONVERSATION_TITLE 195
#define IDS_TRANSCRIPT_START 196    // heads a transcript saved as text; an archived session's start follows
#define IDS_SAVED_AT 197
#define IDS_STARTED_BY 198
#define IDS_FILTER_SAVED_CONVERSATIONS 200
#define IDS_PARTICIPANTS_PREFIX 206 // followed by the participants' or recipients' names
#define IDS_OPEN_CONVERSATION_TITLE 217
#define IDS_NOT_DELIVERED 240       // the offline participants' names follow
#define IDS_ALREADY_IN_ROOM 316     // format: display name
#define IDS_WORD_PARTICIPANTS 320
#define IDS_ROOM_DELETED 322
#define IDS_ROOM_RIGHTS_CHANGED 323
#define IDS_ROOM_REMOVED 324
#define IDS_NOT_IN_ROOM 332
#define IDS_INVITE_TO_ROOM 333      // the invite item's text in a chat room
#define IDS_WORD_RECIPIENTS 334
#define IDS_HISTORY_SAVE_FAILED 341 // format: history folder
#define IDS_SEND_BUTTON 419
#define IDS_AUTO_REPLY_LABEL 423    // between two names; in the archive the sender follows
#define IDS_UNDELIVERABLE 424       // format: display name
#define IDS_FILE_TOO_LARGE 428      // format: path, size in bytes, limit in kilobytes
#define IDS_FILE_UNREADABLE 4740    // format: path
#define IDS_FILES_UNREADABLE 4787   // format: the paths, one to a line
#define IDS_ALREADY_IN_CONVERSATION 446 // format: display name
#define IDS_NOBODY_TO_SEND_TO 452
#define IDS_PARTNER_OFFLINE 454     // format: name, time
#define IDS_PARTNER_ONLINE 455      // format: name, time
#define IDS_PARTNER_LEFT 458
#define IDS_TOO_MANY_PARTICIPANTS 467 // format: maximum, IDS_WORD_..., IDS_WORD_...
#define IDS_DROP_NOT_CONTACTS 499
#define IDS_DROP_OFFLINE 500        // format: names
#define IDS_CANNOT_INVITE 501
#define IDS_SHARED_FOLDER_MISSING 504
#define IDS_BROADCAST_RECIPIENTS 530 // format: number of recipients
#define IDS_BROADCAST_SENT 534      // format: date, time
#define IDS_CONVERSATION_MOVED 535  // format: who left, who stays
#define IDS_BROADCAST_NO_RECIPIENT 551
#define IDS_BROADCAST_SOME_OFFLINE 555
#define IDS_BROADCAST_ONE_RECIPIENT 556
#define IDS_ROOM_CAPTION 563        // format: room name
#define IDS_ROOM_TOO_SMALL 581      // format: maximum, room name
#define IDS_MENU_HISTORY 1932
#define IDS_SAVE_FAILED 1950        // format: the file's path

// ---- conversation panes: header, status line, tasks, information (convpanes.rc) -----------
#define IDB_SIDE_PANEL_TOGGLE 3062  // four frames: 0 while the panel is shown, 1 while hidden
#define IDB_HEADER_SYSTEM_BROADCAST 3140 // also a system broadcast row and session kind
#define IDB_HEADER_CHAT_ROOM 3144   // also the chat room's invite task and a chat session
#define IDB_TASK_HISTORY 3152
#define IDB_TASK_EMAIL 3176
#define IDB_HEADER_GROUP 3178
#define IDB_INFO 3180               // the picture of every line of the information pane
#define IDB_MOBILE 3188
#define IDB_TASK_INVITE 3194
#define IDAVI_TYPING 1396           // loops while someone types
#define IDAVI_NOTICE 1446           // plays once with a new status text
#define IDS_TASK_EMAIL 101
#define IDS_TASK_INVITE 170
#define IDS_TYPING 216              // format: display name
#define IDS_NOT_LOGGED 218
#define IDS_NOT_SECURE 219
#define IDS_INFO_STATE 224          // format: a presence name; the names follow
#define IDS_INFO_OWN_STATE 239      // format: a presence name
#define IDS_INFO_OFFLINE 253        // format: a presence name; the names follow
#define IDS_INFO_BROADCAST_STATE 318 // format: a presence name; the names follow
#define IDS_WORD_USERS 319
#define IDS_INFO_INVITED 410        // format: IDS_WORD_...; the names follow
#define IDS_LOGGED 486
#define IDS_SECURE 487
#define IDS_GROUP_CONVERSATION 488
#define IDS_RECIPIENTS_PANE 529
#define IDS_TASK_ADD_RECIPIENTS 531
#define IDS_TASK_INVITE_TO_ROOM 562
#define IDS_CHAT_ROOM_TITLE 564     // " - " and the topic may follow
#define IDS_TASK_HISTORY 579
#define IDS_TASK_WEB_MEETING 587

// ---- transcript and its viewer (transcript.rc) -------------------------------------------------
#define IDM_TRANSCRIPT 1447         // sub-menu 0: context menu of the transcript and of the read-only views
#define IDB_HISTORY_MARK 3148
#define IDB_FILE_AVI 3198           // file-type pictures of offered files, one frame each
#define IDB_FILE_BMP 3200
#define IDB_FILE_DOC 3202
#define IDB_FILE_FLV 3204
#define IDB_FILE_OTHER 3206
#define IDB_FILE_GIF 3208
#define IDB_FILE_HTML 3210
#define IDB_FILE_JPEG 3212
#define IDB_FILE_MOVIE 3214
#define IDB_FILE_MPEG 3216
#define IDB_FILE_ODP 3218
#define IDB_FILE_ODS 3220
#define IDB_FILE_ODT 3222
#define IDB_FILE_ONE 3224
#define IDB_FILE_PDF 3226
#define IDB_FILE_PNG 3228
#define IDB_FILE_PPT 3230
#define IDB_FILE_TXT 3232
#define IDB_FILE_VSD 3236
#define IDB_FILE_AUDIO 3238
#define IDB_FILE_WMV 3240
#define IDB_FILE_WORD 3242          // the further word-processor documents
#define IDB_FILE_XLS 3244
#define IDB_FILE_ARCHIVE 3246
#define IDS_TRANSCRIPT_TRIMMED 429
#define IDS_MESSAGE_SHORTENED 6400  // format: the number of characters not shown
#define IDS_HISTORY_NOTICE 571      // format: IDS_HISTORY_OF_...
#define IDS_HISTORY_OF_CONVERSATIONS 572
#define IDS_HISTORY_OF_BROADCASTS 573

// ---- compose area, its toolbar and the emoticons (compose.rc) --------------------------------
#define IDM_COMPOSE 1448            // sub-menu 0: the compose area's context menu
#define IDB_TOOLBAR 3036            // frames 16 x 18: 0 bold, 1 italic, 2 underline, 3 colour, 4 send, 13 emoticons;
                                    // the archive window cuts its fourteen buttons from it too
#define IDB_TOOLBAR_RTL 3120        // the same for a right-to-left layout
#define IDB_COMBO_ARROW 3060
#define IDB_COLOR_BLACK 3004        // swatch of text colour command n: bitmap 2 * n - 624
#define IDB_COLOR_MAROON 3006
#define IDB_COLOR_GREEN 3008
#define IDB_COLOR_OLIVE 3010
#define IDB_COLOR_NAVY 3012
#define IDB_COLOR_PURPLE 3014
#define IDB_COLOR_TEAL 3016
#define IDB_COLOR_GREY 3018
#define IDB_COLOR_SILVER 3020
#define IDB_COLOR_RED 3022
#define IDB_COLOR_LIME 3024
#define IDB_COLOR_YELLOW 3026
#define IDB_COLOR_BLUE 3028
#define IDB_COLOR_FUCHSIA 3030
#define IDB_COLOR_AQUA 3032
#define IDB_COLOR_WHITE 3034
#define ID_COLOR_FIRST 1814         // text colours 1814 to 1829, black first
#define ID_COLOR_LAST 1829
#define ID_TOOLBAR_MORE 1857
#define ID_BOLD 1859
#define ID_ITALIC 1860
#define ID_UNDERLINE 1861
#define ID_TEXT_COLOR 1862
#define ID_EMOTICONS 1906
#define ID_EMOTICON_FIRST 1907      // 1907 + i: emoticon i
#define ID_EMOTICON_LAST 1918
#define IDS_TIP_FONT_NAME 1357      // toolbar tips and menu texts take the string of their command
#define IDS_TIP_FONT_SIZE 1358
#define IDS_COLOR_BLACK 1814
#define IDS_COLOR_MAROON 1815
#define IDS_COLOR_GREEN 1816
#define IDS_COLOR_OLIVE 1817
#define IDS_COLOR_NAVY 1818
#define IDS_COLOR_PURPLE 1819
#define IDS_COLOR_TEAL 1820
#define IDS_COLOR_GREY 1821
#define IDS_COLOR_SILVER 1822
#define IDS_COLOR_RED 1823
#define IDS_COLOR_LIME 1824
#define IDS_COLOR_YELLOW 1825
#define IDS_COLOR_BLUE 1826
#define IDS_COLOR_FUCHSIA 1827
#define IDS_COLOR_AQUA 1828
#define IDS_COLOR_WHITE 1829
#define IDS_TIP_MORE 1857
#define IDS_TIP_SEND 1858
#define IDS_TIP_BOLD 1859
#define IDS_TIP_ITALIC 1860
#define IDS_TIP_UNDERLINE 1861
#define IDS_TIP_TEXT_COLOR 1862
#define IDS_EMOTICONS 1906
#define IDS_EMOTICON_SMILE 1907     // names of emoticons 0 to 11
#define IDS_EMOTICON_SAD 1908
#define IDS_EMOTICON_WINK 1909
#define IDS_EMOTICON_SURPRISED 1910
#define IDS_EMOTICON_ANGRY 1911
#define IDS_EMOTICON_UNSURE 1912
#define IDS_EMOTICON_LAUGHING 1913
#define IDS_EMOTICON_CRYING 1914
#define IDS_EMOTICON_ANGEL 1915
#define IDS_EMOTICON_EMBARRASSED 1916
#define IDS_EMOTICON_SEALED 1917
#define IDS_EMOTICON_OOPS 1918

// ---- available files dialog (availfiles.rc) ---------------------------------------------------
#define IDD_AVAILABLE_FILES 2043
#define IDC_FILE_LIST 1411
#define IDS_FILES_NAME_COLUMN 208
#define IDS_FILES_NUMBER_COLUMN 209

// ---- add-name dialog (addname.rc) ---------------------------------------------------------------
#define IDD_ADD_NAME 2037
#define IDC_FOLDER_LIST 1247

// ---- find dialog (find.rc) -----------------------------------------------------------------------
#define IDD_FIND 2041
#define IDC_FIND_TEXT 1401
#define IDC_MATCH_CASE 1402
#define IDC_FIND_UP 1403
#define IDC_FIND_DOWN 1404

// ---- invitation dialog (invitation.rc) -----------------------------------------------------------
// Its always-accept box is IDC_DONT_ASK_AGAIN and its invitation text
// IDC_DETAIL_TEXT, a rich-edit control.
#define IDD_INVITATION 2012
#define IDB_INVITATION 3110         // the banner's first picture, as high as IDB_HEADER_RIGHT
#define IDC_INVITATION_BANNER 1432  // format: inviter's name
#define IDC_RECEIVED_AT 1493
#define IDS_ROOM_INVITATION_TITLE 335
#define IDS_DEFAULT_INVITATION 553
#define IDS_MEETING_INVITATION_TITLE 590

// ---- join chat room dialog (joinchat.rc) ---------------------------------------------------------
#define IDD_JOIN_CHAT_ROOM 2047
#define IDC_RECENT_ROOMS 1603       // recent rooms and the typed name

// ---- participant wizard (partwizard.rc) ----------------------------------------------------------
// Its first pages are IDD_PICK_FROM_CONTACTS, IDD_SEARCH_CRITERIA and IDD_SEARCH_RESULTS.
#define IDD_INVITE_PAGE 2033
#define IDC_REMOVE_SELECTED 1431
#define IDC_INVITATION_TEXT 1606
#define IDS_WIZARD_INVITE_TO_ROOM 315
#define IDS_TYPED_USER_UNKNOWN 414  // also the privacy picker's
#define IDS_WIZARD_EMAIL 498
#define IDS_WIZARD_BROADCAST 532
#define IDS_ROOM_INVITATION 560     // format: room name
#define IDS_WIZARD_MEETING 588
#define IDS_WIZARD_MEETING_HERE 596

#endif
