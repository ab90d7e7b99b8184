#pragma once
// 8-bit I/O port access through the current PortBackend.
unsigned char dvmIoportinb(unsigned short port);
void dvmIoportoutb(unsigned short port, unsigned char value);
