// A main frame on a scratch machine, for in-process tests of the shell.
#pragma once

#include <gtest/gtest.h>
#include <wx/cmdline.h>

#include <string>
#include <vector>

#include "app/main_frame.h"
#include "app/options.h"
#include "common/error_box.h"
#include "scratch_machine.h"

class AppFixture : public testing::Test {
  protected:
    void SetUp() override { mainFrame = new MainFrame("", wxPoint(50, 50), wxSize(330, 400)); }
    void TearDown() override {
        mainFrame->Destroy();
        mainFrame = nullptr;
        delete cmdLineParser;
        cmdLineParser = nullptr;
        SetErrorBoxesShown(true);
    }

    // Runs EvaluateOptions on "tgsvc" followed by `args`; false when refused.
    bool Evaluate(const std::vector<std::string>& args) {
        argv_.assign({"tgsvc"});
        for (const std::string& arg : args) argv_.emplace_back(arg);
        pointers_.clear();
        for (wxString& arg : argv_) pointers_.push_back(const_cast<wxChar*>(arg.wc_str()));
        pointers_.push_back(nullptr);
        delete cmdLineParser;
        cmdLineParser = nullptr;
        return EvaluateOptions(static_cast<int>(argv_.size()), pointers_.data());
    }

    tgtest::ScratchMachine machine;

  private:
    std::vector<wxString> argv_;
    std::vector<wxChar*> pointers_;
};
