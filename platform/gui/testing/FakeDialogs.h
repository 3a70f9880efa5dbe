// Dialogs double: records every box and answers modal dialogs at once.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Dialogs.h"

class FakeDialogs : public Dialogs {
  public:
    struct Box {
        std::string kind;  // "warning", "information" or "error"
        std::string caption;
        std::string text;
    };

    void warning(const std::string& caption, const std::string& text) override {
        boxes.push_back({"warning", caption, text});
        if (onBox) onBox(boxes.back());
    }
    void information(const std::string& text) override {
        boxes.push_back({"information", "", text});
        if (onBox) onBox(boxes.back());
    }
    void error(const std::string& text) override {
        boxes.push_back({"error", "", text});
        if (onBox) onBox(boxes.back());
    }
    bool editSerialSettings(SerialSettings& settings) override {
        ++serialDialogs;
        return answerSerialSettings ? answerSerialSettings(settings) : false;
    }
    int execModal(QDialog& dialog) override {
        modals.push_back(&dialog);
        return answerModal ? answerModal(dialog) : 0;
    }
    std::optional<std::string> askPassword(bool& remember) override {
        ++passwordDialogs;
        remember = rememberPassword;
        return passwordAnswer;
    }

    std::vector<Box> boxes;
    std::vector<QDialog*> modals;
    int serialDialogs = 0;
    int passwordDialogs = 0;
    // The password dialog's answer: the typed password (nothing: Cancel)
    // and the tick of "Zapamiętaj hasło".
    std::optional<std::string> passwordAnswer;
    bool rememberPassword = false;
    // Called when a box is shown (for example to look at the window state
    // at that moment).
    std::function<void(const Box&)> onBox;
    // Edits the settings and says whether OK was pressed; Cancel if unset.
    std::function<bool(SerialSettings&)> answerSerialSettings;
    // Works the dialog as a user would and returns its result code.
    std::function<int(QDialog&)> answerModal;
};
