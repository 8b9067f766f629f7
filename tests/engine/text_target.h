// A progress text control in a hidden frame, as a page would hand it to a
// step of the sequences, on a scratch machine (whose log the step appends
// to).
#pragma once

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include "scratch_machine.h"

class TextTargetTest : public testing::Test {
  protected:
    void SetUp() override {
        frame_ = new wxFrame(nullptr, wxID_ANY, "test");
        text = new wxTextCtrl(frame_, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                              wxTE_RICH | wxTE_MULTILINE | wxTE_READONLY);
    }
    void TearDown() override { frame_->Destroy(); }

    std::string Text() const { return text->GetValue().utf8_string(); }

    tgtest::ScratchMachine machine;
    wxTextCtrl* text = nullptr;

  private:
    wxFrame* frame_ = nullptr;
};
