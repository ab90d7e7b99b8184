/*
 * Gives the XML vocabulary of commands, replies and events one set of string constants, so that
 * code writing an attribute and code reading it use the same text. Two macros build each constant
 * from a single identifier and are undefined again at the end, which keeps them out of the
 * including files. Being inline, the constants can be included in many sources without duplicate
 * definitions.
 */
#pragma once
// XML element and attribute names. Each constant's text is its own identifier, with a
// trailing "_x" dropped where the identifier would clash with a C++ keyword or type.

#define QUIL_XMLDEF(id) inline constexpr const char* id = #id
// For example, class gives class_x with the text "class": the suffix goes on the identifier only,
// not into the XML.
#define QUIL_XMLDEF_X(id) inline constexpr const char* id##_x = #id

namespace xmldef {
// commands and replies
QUIL_XMLDEF(catalog);
QUIL_XMLDEF(id);
QUIL_XMLDEF(runTest);
QUIL_XMLDEF(cancelTest);
QUIL_XMLDEF(setCallback);
QUIL_XMLDEF(catResult);
QUIL_XMLDEF(idResult);
QUIL_XMLDEF(testResult);
QUIL_XMLDEF(diagOutput);
QUIL_XMLDEF(diagUpdate);
QUIL_XMLDEF(diagPrompt);
QUIL_XMLDEF(output);
QUIL_XMLDEF(component);
QUIL_XMLDEF(device);
QUIL_XMLDEF(test);
QUIL_XMLDEF(diagnosis);
QUIL_XMLDEF(type);
QUIL_XMLDEF(status);
// errors
QUIL_XMLDEF(error);
QUIL_XMLDEF(warning);
QUIL_XMLDEF(errorCode);
QUIL_XMLDEF(key);
QUIL_XMLDEF(subject);
QUIL_XMLDEF(crossReference);
QUIL_XMLDEF_X(class);
// descriptions
QUIL_XMLDEF(name);
QUIL_XMLDEF(caption);
QUIL_XMLDEF(description);
QUIL_XMLDEF(category);
QUIL_XMLDEF(value);
QUIL_XMLDEF(property);
QUIL_XMLDEF(techDetail);
QUIL_XMLDEF_X(interface);
QUIL_XMLDEF(role);
QUIL_XMLDEF(parent);
QUIL_XMLDEF(child);
QUIL_XMLDEF(sibling);
QUIL_XMLDEF(diagnosable);
QUIL_XMLDEF(resourceState);
// tests
QUIL_XMLDEF(interactive);
QUIL_XMLDEF(requiresMedia);
QUIL_XMLDEF(requiresEquipment);
QUIL_XMLDEF(requiresWindow);
QUIL_XMLDEF(quick);
QUIL_XMLDEF(complete);
QUIL_XMLDEF(localOnly);
QUIL_XMLDEF(singleThread);
QUIL_XMLDEF(fieldtest);
QUIL_XMLDEF(destructive);
QUIL_XMLDEF(runMeNow);
QUIL_XMLDEF(romTest);
QUIL_XMLDEF(disableUITime);
QUIL_XMLDEF(unavailable);
QUIL_XMLDEF(parameter);
QUIL_XMLDEF(defaultValue);
QUIL_XMLDEF(min);
QUIL_XMLDEF(max);
QUIL_XMLDEF_X(int);
QUIL_XMLDEF_X(bool);
QUIL_XMLDEF(retries);
QUIL_XMLDEF(superLedTest);
QUIL_XMLDEF(currentTry);
QUIL_XMLDEF(loop);
QUIL_XMLDEF(recordNum);
QUIL_XMLDEF(percentComplete);
QUIL_XMLDEF(currentState);
QUIL_XMLDEF(testTime);
QUIL_XMLDEF(OperationCaption);
// run states
QUIL_XMLDEF(running);
QUIL_XMLDEF(waitingForPrompt);
QUIL_XMLDEF(passed);
// The dispatcher searches the whole runTest reply for this text to decide on a failure log, so the
// word counts wherever in the reply it stands.
QUIL_XMLDEF(failed);
QUIL_XMLDEF(canceled);
QUIL_XMLDEF(blocked);
// prompts
QUIL_XMLDEF(width);
QUIL_XMLDEF(height);
QUIL_XMLDEF(titleCaption);
QUIL_XMLDEF(option);
QUIL_XMLDEF(hotkey);
QUIL_XMLDEF(image);
// diagnoses
QUIL_XMLDEF(deviceAction);
QUIL_XMLDEF(subDevice);
QUIL_XMLDEF(info);
QUIL_XMLDEF(formattedTextFile);
QUIL_XMLDEF(filename);
}  // namespace xmldef

#undef QUIL_XMLDEF
#undef QUIL_XMLDEF_X
