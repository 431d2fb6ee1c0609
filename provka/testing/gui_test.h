#pragma once
// The base of a widget test's fixture: the application object exists
// before the suite's first test.
#include "provka/testing/gui_test_app.h"

#include <gtest/gtest.h>

namespace provka::testing {

template <class Base = ::testing::Test>
class GuiTest : public Base {
public:
    static void SetUpTestSuite() { ensureGuiApp(); }
};

}  // namespace provka::testing
