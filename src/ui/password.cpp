// The password that the decryption tests and uses: set when the password
// dialog is confirmed (or by the headless runner's --password-file).
#include "ui/password.h"

char* Password;
