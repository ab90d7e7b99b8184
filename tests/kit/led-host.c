/*
 * A host written in C from the header alone, built against an installed kit: loads the
 * component from KESTRIN_COMPONENT_PATH (which the kit defines) with dlopen, identifies the
 * keyboards, runs the LED test with its question and then as part of the Super LED test with
 * that question, and answers each with the option given (a position, "0" for Yes and for the
 * keyboard), in a reply from KestrinAllocateReply. Prints every reply on standard output, one a
 * line; the exit status is 0 when both runs passed, 1 when one ended otherwise, 2 when the
 * component could not be used.
 */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <kestrin/kestrin.h>

#ifndef KESTRIN_COMPONENT_PATH
#error "the kit defines KESTRIN_COMPONENT_PATH, the installed component's path"
#endif

static KestrinAllocateReplyFunction allocateReply;
static const char* answer = "0";
static int prompts;

/* Stores the entry point into *function (a function pointer): ISO C has no cast from dlsym's
 * object pointer to a function pointer, so the pointer's bytes are copied, as POSIX allows. */
static int Resolve(void* library, const char* name, void* function) {
    void* symbol = dlsym(library, name);
    if (symbol == NULL) {
        fprintf(stderr, "led-host: no entry point %s\n", name);
        return 0;
    }
    memcpy(function, &symbol, sizeof symbol);
    return 1;
}

/* Events other than a prompt need no reply. A prompt always gets a value: with no memory for
 * the answer, a null reply would count as the first option, so the host gives up instead. */
static char* OnEvent(const char* eventXml) {
    static const char prompt[] = "<diagPrompt";
    if (strncmp(eventXml, prompt, sizeof prompt - 1) != 0) return NULL;
    ++prompts;
    const char* format = "<answer value=\"%s\"/>";
    const size_t size = strlen(format) + strlen(answer) + 1;
    char* reply = allocateReply(size);
    if (reply == NULL) {
        fprintf(stderr, "led-host: no memory for the answer to a prompt\n");
        exit(2);
    }
    snprintf(reply, size, format, answer);
    return reply;
}

int main(int argc, char** argv) {
    if (argc > 1) answer = argv[1];
    void* library = dlopen(KESTRIN_COMPONENT_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "led-host: %s\n", dlerror());
        return 2;
    }
    KestrinInitializeFunction initialize;
    KestrinUninitializeFunction uninitialize;
    KestrinSetCallbackFunction setCallback;
    KestrinFreeLastSetCallbackResultFunction freeSetCallbackResult;
    KestrinExecuteXMLCommandFunction execute;
    KestrinFreeLastExecuteXMLCommandResultFunction freeExecuteResult;
    if (!Resolve(library, "Initialize", &initialize) || !Resolve(library, "Uninitialize", &uninitialize) ||
        !Resolve(library, "SetCallback", &setCallback) ||
        !Resolve(library, "FreeLastSetCallbackResult", &freeSetCallbackResult) ||
        !Resolve(library, "ExecuteXMLCommand", &execute) ||
        !Resolve(library, "FreeLastExecuteXMLCommandResult", &freeExecuteResult) ||
        !Resolve(library, "KestrinAllocateReply", &allocateReply)) {
        dlclose(library);
        return 2;
    }

    initialize("<init component=\"libkestrin.so\"/>");
    const char* registered = setCallback(OnEvent);
    printf("%s\n", registered ? registered : "");
    freeSetCallbackResult();
    int passed = 1;
    const char* commands[] = {"<id component=\"libkestrin.so\"/>",
                              "<runTest device=\"keyboard0\" test=\"ledTest\" retries=\"0\"/>",
                              "<runTest device=\"keyboard0\" test=\"ledTest\" retries=\"0\" superLedTest=\"1\"/>"};
    for (size_t i = 0; i < sizeof commands / sizeof commands[0]; ++i) {
        const char* reply = execute(commands[i]);
        printf("%s\n", reply ? reply : "");
        if (strstr(commands[i], "runTest") != NULL)
            passed = passed && reply != NULL && strstr(reply, "currentState=\"passed\"") != NULL;
        /* The reply is the component's: freed by the component, once, after its last use. */
        freeExecuteResult();
    }
    printf("prompts answered: %d\n", prompts);
    uninitialize(NULL);
    dlclose(library);
    return passed ? 0 : 1;
}
