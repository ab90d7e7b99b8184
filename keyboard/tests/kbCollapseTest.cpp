/*
 * The device constructor gives the base its kbxml identifier and translated texts; the defaulted
 * one in the header passes none of them.
 */
#include "keyboard/tests/kbCollapseTest.h"

#include "common/ClassRegistrar.h"
#include "common/Translator.h"
#include "keyboard/kbxml.h"

static ClassRegistrar<kbCollapseTest> kbCollapseTestClassRegistrar;

kbCollapseTest::kbCollapseTest(kbDevice* device)
    : DeclaredKeyboardTest(kbxml::kbCollapseTest, device, Translate("Collapse Test"), Translate("Tests the operation of a portable PC keyboard cover")) {}
