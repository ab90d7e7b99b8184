#pragma once
// For EXPECT_TRUE: a text that expat rejects fails with expat's reason and the text.

#include <gtest/gtest.h>

#include <string>

#include "support/StrictXml.h"

inline ::testing::AssertionResult WellFormedXml(const std::string& text) {
    const std::string error = StrictXml::Check(text);
    if (error.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not well-formed XML: " << error << " in: " << StrictXml::Shown(text);
}
