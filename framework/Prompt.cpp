#include "framework/Prompt.h"

#include "common/Translator.h"
#include "common/XmlObject.h"
#include "common/xmldef.h"
#include "framework/ComponentLink.h"
#include "framework/SuperLEDPrompt.h"

void Prompt::WriteEventLog(std::string caption, std::string description) {
    ComponentLink::WriteEventLog(caption, description);
}

std::string Prompt::GetPromptResponse(std::string promptXml) {
    return ComponentLink::SendEvent(promptXml);
}

std::string Prompt::PromptUserText(const std::string& text, std::vector<std::string>& askedOptions,
                                   const std::string& type, const std::string& width, const std::string& height) {
    options = askedOptions;
    XmlObject element;
    element.name = xmldef::diagPrompt;
    element.ReserveAttributes(8);
    element.SetAttribute(xmldef::test, testName);
    element.SetAttribute(xmldef::device, deviceName);
    element.SetAttribute(xmldef::type, type);
    element.SetAttribute(xmldef::width, width);
    element.SetAttribute(xmldef::height, height);
    element.SetAttribute(xmldef::loop, std::to_string(loop));
    element.SetAttribute(xmldef::recordNum, std::to_string(recordNum));
    if (superLedTest) element.SetAttribute(xmldef::titleCaption, Translate("Super LED Test"));
    element.text = text;
    const SuperLEDItems items = superLedTest ? SuperLEDPrompt::getItems() : SuperLEDItems();
    element.children.reserve(options.size());
    for (std::size_t i = 0; i < options.size(); ++i) {
        XmlObject option;
        option.name = xmldef::option;
        option.SetAttribute(xmldef::caption, Translate(options[i]));
        if (i < items.hotkeys.size()) {
            option.SetAttribute(xmldef::hotkey, items.hotkeys[i]);
            option.SetAttribute(xmldef::image, items.images[i]);
        }
        element.AddObject(std::move(option));
    }
    const std::string device = deviceCaption.empty() ? deviceName : deviceCaption;
    const std::string test = testCaption.empty() ? testName : testCaption;
    WriteEventLog(Translate("Test Prompts User"), device + " - " + test + ";" + text);
    const std::string reply = GetPromptResponse(element.GetXmlString());
    // No reply at all is no answer; a reply that is not XML is an error, never a guessed answer.
    return reply.empty() ? std::string() : XmlObject(reply).GetAttributeValue(xmldef::value, "");
}
