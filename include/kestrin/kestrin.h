/**
 * \file kestrin/kestrin.h
 * Kestrin, the keyboard test component: the interface a host uses to load libkestrin.so and
 * drive it. Plain C, usable from C and C++.
 *
 * The component is a plug-in: a host loads it at run time with dlopen and resolves each function
 * by its name, through the pointer types below; no program links it. It is installed in a
 * private directory, /usr/lib/<multiarch triplet>/kestrin/libkestrin.so (package kestrin), and
 * the development kit (package kestrin-dev) says where:
 *
 *     cc host.c $(pkg-config --cflags --libs kestrin) \
 *        -DKESTRIN_COMPONENT_PATH="\"$(pkg-config --variable=component kestrin)\""
 *
 * or, in CMake, find_package(Kestrin) and target_link_libraries(host PRIVATE Kestrin::kestrin),
 * a header-only target that defines KESTRIN_COMPONENT_PATH itself (Kestrin_COMPONENT is the same
 * path). A package whose host loads the component depends on the package kestrin by name: no
 * linked library brings that dependency in.
 *
 *     void* library = dlopen(KESTRIN_COMPONENT_PATH, RTLD_NOW | RTLD_LOCAL);
 *     KestrinExecuteXMLCommandFunction execute =
 *         (KestrinExecuteXMLCommandFunction)dlsym(library, "ExecuteXMLCommand");
 *
 * Once loaded, the component stays loaded until the process ends (it is linked with
 * -z nodelete: the GTK+ it uses cannot be unloaded and loaded again): dlclose only gives up the
 * handle.
 *
 * Every text is XML 1.0 in UTF-8: commands in, replies out, events through the callback.
 * No function lets a C++ exception out: a command that fails answers with an error element,
 * and a function without a result that fails writes a debug line. The XML reference
 * (/usr/share/doc/kestrin-dev/commands.md.gz) describes every command, reply, event and error
 * key; kestrin(3) summarises this interface.
 *
 * Who frees what:
 *  - The strings the host passes in stay the host's; the component copies what it keeps.
 *  - A reply of ExecuteXMLCommand (or of SetCallback) belongs to the component and stays valid
 *    until the same thread calls FreeLastExecuteXMLCommandResult (FreeLastSetCallbackResult),
 *    which frees the newest reply that thread got. The host never frees a reply itself; it calls
 *    the matching function once per reply.
 *  - The event text the callback receives is valid only during the call.
 *  - The callback's return value passes to the component, which frees it: NULL, or a reply
 *    allocated with KestrinAllocateReply (what a C host uses), or with C++'s new[] (the
 *    component frees a reply with delete[]). A reply from malloc or strdup must not be returned.
 *
 * The declarations with C++ types (CreateTestComponent, UninitializedTCException, and
 * CreateTestComponentFailureLogFile, which has a plain name but takes a std::string) are not
 * part of this interface: C cannot state them, and no host needs them.
 */
#ifndef KESTRIN_KESTRIN_H
#define KESTRIN_KESTRIN_H

#include <stddef.h>

#if defined(__GNUC__)
#define KESTRIN_API __attribute__((visibility("default")))
#else
#define KESTRIN_API
#endif

#ifdef __cplusplus
/** The host's data repository, opaque to the component, which passes it on. */
class DataRepository;
extern "C" {
#else
typedef struct DataRepository DataRepository;
#endif

/**
 * The host's event function: receives an event (diagEvent, diagUpdate or diagPrompt) while a
 * command runs, on the command's thread (some prompts on a thread of their own), and returns
 * NULL or its reply, which the component frees (see above). For a prompt the reply is an
 * element whose value attribute is the chosen option's position: <answer value="0"/>.
 *
 * A prompt must always be answered with a value. NULL, or an element without value, counts as
 * the first option, which for the LED test is "Yes": the test passes although nobody answered.
 * So a host that cannot answer (KestrinAllocateReply returned NULL, the person went away) must
 * not return NULL for a prompt: it answers the option that means no or cancel (for the LED
 * question 2, the cancel; any other value but 0 counts as "No"), or ends. Events other than
 * prompts need no reply: NULL.
 *
 * The callback belongs to the component it was registered with: Uninitialize drops it, and a
 * host registers it again after each Initialize.
 */
typedef char* (*KestrinEventCallback)(const char* eventXml);

/** Where the component gets the host's data repository from. */
typedef DataRepository* (*KestrinDataRepositoryProvider)(void);

/** The language of every text from now on: "de", "de_DE"; "", "C" and "en" are English. */
KESTRIN_API void InitializeTCTranslator(const char* language);
/**
 * Creates the component: <init component="libkestrin.so" persistentFilename="FILE"
 * debugEnabled="1"/> restores the state file FILE (a missing or damaged one gives a fresh
 * component) and switches on debug output.
 */
KESTRIN_API void Initialize(const char* initXml);
/**
 * <uninit persistentFilename="FILE"/> saves the state to FILE; then the component is destroyed,
 * with its callback. NULL (or an uninit without persistentFilename) saves nothing.
 */
KESTRIN_API void Uninitialize(const char* uninitXml);
/** 1 while a component exists, else 0. */
KESTRIN_API int IsInitialized(void);
/** Registers the event callback; the reply is freed with FreeLastSetCallbackResult. */
KESTRIN_API char* SetCallback(KestrinEventCallback callback);
KESTRIN_API void FreeLastSetCallbackResult(void);
/** One command, one reply; the reply is freed with FreeLastExecuteXMLCommandResult. */
KESTRIN_API char* ExecuteXMLCommand(const char* commandXml);
KESTRIN_API void FreeLastExecuteXMLCommandResult(void);
KESTRIN_API void SetDataRepositoryProvider(KestrinDataRepositoryProvider provider);
/**
 * A buffer of size bytes, all zero, for the callback to return as its reply: the component
 * frees it once the callback has returned it. Write a reply of at most size - 1 characters so
 * that it stays terminated. NULL when size is 0 or the memory cannot be had: that NULL is no
 * answer to a prompt (see KestrinEventCallback). A buffer is meant to be returned: there is no
 * other way to free it.
 */
KESTRIN_API char* KestrinAllocateReply(size_t size);

/** The same functions as pointers, for a host that resolves them with dlsym. */
typedef void (*KestrinInitializeTCTranslatorFunction)(const char* language);
typedef void (*KestrinInitializeFunction)(const char* initXml);
typedef void (*KestrinUninitializeFunction)(const char* uninitXml);
typedef int (*KestrinIsInitializedFunction)(void);
typedef char* (*KestrinSetCallbackFunction)(KestrinEventCallback callback);
typedef void (*KestrinFreeLastSetCallbackResultFunction)(void);
typedef char* (*KestrinExecuteXMLCommandFunction)(const char* commandXml);
typedef void (*KestrinFreeLastExecuteXMLCommandResultFunction)(void);
typedef void (*KestrinSetDataRepositoryProviderFunction)(KestrinDataRepositoryProvider provider);
typedef char* (*KestrinAllocateReplyFunction)(size_t size);

#ifdef __cplusplus
}
#endif

#endif
