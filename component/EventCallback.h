#pragma once
// The host's event function: receives an XML event and returns null or a reply allocated with
// new[], which the component releases with delete[].
extern "C" typedef char* (*EventCallback)(const char* xml);
