/*
 * Supplies the device constructor, which translates both texts each time an object is built, and a
 * registrar object with static lifetime.
 */
#include "keyboard/tests/SingleKeyTest.h"

#include "common/ClassRegistrar.h"
#include "common/Translator.h"
#include "keyboard/kbxml.h"

static ClassRegistrar<SingleKeyTest> SingleKeyTestClassRegistrar;

SingleKeyTest::SingleKeyTest(kbDevice* device)
    : DeclaredKeyboardTest(kbxml::singleKeyTest, device, Translate("Single Key Test"), Translate("Tests a single keypress")) {}
