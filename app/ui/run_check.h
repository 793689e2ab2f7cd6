#pragma once

class QWidget;

// The start-up check of the local sandbox (`scripts/run --check`): when TALLYFOX_RUN_CHECK is
// set, signs in on the sign-in screen with the account named by TALLYFOX_RUN_CHECK_EMAIL and the
// password read from the file TALLYFOX_RUN_CHECK_PASSWORD_FILE, waits until the main screen
// shows, prints one line and quits with 0; quits with 1 when a step fails or takes longer than
// TALLYFOX_RUN_CHECK_SECONDS (default 180).
void startRunCheckIfAsked(QWidget *root);
