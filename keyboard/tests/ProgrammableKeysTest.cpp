/*
 * Supplies the name and texts of a test whose flags and unimplemented run come from
 * DeclaredKeyboardTest, and registers its class.
 */
#include "keyboard/tests/ProgrammableKeysTest.h"

#include "common/ClassRegistrar.h"
#include "common/Translator.h"
#include "keyboard/kbxml.h"

static ClassRegistrar<ProgrammableKeysTest> ProgrammableKeysTestClassRegistrar;

ProgrammableKeysTest::ProgrammableKeysTest(kbDevice* device)
    : DeclaredKeyboardTest(kbxml::programmableKeysTest, device, Translate("Programmable Keys Test"), Translate("Tests the Programmable Keys")) {}
