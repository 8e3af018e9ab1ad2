// services/engines/mail/tests/fuzz/qansmtp_program.h — the mail sender
// program compiled in, its main renamed, for the fuzz inputs that drive its
// readers. Include once per program (the inputs' headers include it).
#pragma once

#define main qanSmtpMain
#include "services/engines/mail/sender/qansmtp.cpp"
#undef main
