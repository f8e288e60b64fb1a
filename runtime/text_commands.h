// The runtime's text commands: case, character codes, search, slices,
// wildcard matching, hexadecimal text, printing and the command line.
#pragma once

#include <cstdint>

#include "runtime/runtime_string.h"

// Every program argument followed by a blank, the program path first.
extern RuntimeString commandLine;

RuntimeString TEXTLOWER(const RuntimeString& text);
RuntimeString TEXTUPPER(const RuntimeString& text);
double TEXTLENGTH(const RuntimeString& text);
RuntimeString CHARFROMCODE(double code);
double CODEOFCHAR(const RuntimeString& text);
double TEXTFIND(const RuntimeString& text, const RuntimeString& search);
double TEXTFIND(const RuntimeString& text, const char* search);
double TEXTFIND(const char* text, const RuntimeString& search);
double TEXTFIND(const char* text, const char* search);
RuntimeString TEXTSLICE(const RuntimeString& text, double start, double count);
RuntimeString COMMANDLINE();
void CONSOLEPRINT(const RuntimeString& text);
void TRACETEXT(const char* text);

// '*' matches any run, '?' any byte but '.', letters match without case.
int WILDCARDMATCH(const char* pattern, const char* text);
// First byte of text that is (not) in set; null when there is none. An empty
// text or set finds nothing, and an empty set leaves every byte "not in set".
const char* FindFirstOfSet(const char* text, const char* set);
const char* FindFirstNotInSet(const char* text, const char* set);
RuntimeString BytesToHex(const uint8_t* bytes, int count);
