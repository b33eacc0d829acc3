#pragma once
// A dialog seam for tests: records every dialog shown and answers from
// queues. A dialog without a queued answer fails the running test.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Forms.h"

namespace quil::test {

class RecordingDialogs : public TDialogSeam {
public:
  enum class Kind { Message, MessageDlg, Exception, Save, Modal, Open, Print, PrinterSetup, Input, Choice };
  struct Shown {
    Kind What;
    // The message, the proposed file name, the form's caption or the
    // input prompt.
    std::string Text;
    TMsgDlgType DlgType = mtCustom;
    TMsgDlgButtons Buttons;
    // The input prompt's caption and initial text; a file dialog's folder.
    std::string Caption{};
    std::string Initial{};
    // A message dialog's details.
    std::string Details{};
  };

  std::vector<Shown> Log;
  // Answers of MessageDlg calls offering more than one button.
  std::deque<TModalResult> DlgAnswers;
  // Chosen file names; nullopt cancels.
  std::deque<std::optional<std::string>> SaveAnswers;
  // Every save dialog as it was when shown (title, folder, options).
  std::vector<TSaveDialog> SaveDialogs;
  // Where save dialogs go instead of SaveAnswers (the Qt dialogs, say),
  // still recorded.
  TDialogSeam* SaveThrough = nullptr;
  // Chosen files to open; nullopt cancels.
  std::deque<std::optional<std::string>> OpenAnswers;
  // What the user does in a print or printer setup dialog (changing its
  // copies or pages) and whether they confirm it.
  std::deque<std::function<bool(TCommonDialog&)>> PrintAnswers;
  // Texts entered at input prompts; nullopt cancels.
  std::deque<std::optional<std::string>> InputAnswers;
  // What the user does in a modal form: act on it and give its result
  // (when the action leaves ModalResult unset).
  std::deque<std::function<TModalResult(TForm&)>> ModalAnswers;

  void ShowMessage(const std::string& Text) override { Log.push_back({Kind::Message, Text, mtCustom, {mbOK}}); }

  TModalResult MessageDlg(const std::string& Text, TMsgDlgType DlgType, TMsgDlgButtons Buttons) override {
    return MessageDlgWithDetails(Text, "", DlgType, Buttons);
  }

  TModalResult MessageDlgWithDetails(const std::string& Text, const std::string& Details, TMsgDlgType DlgType,
                                     TMsgDlgButtons Buttons) override {
    Log.push_back({Kind::MessageDlg, Text, DlgType, Buttons, "", "", Details});
    if (Buttons == TMsgDlgButtons{mbOK}) return mrOk;
    if (DlgAnswers.empty()) {
      ADD_FAILURE() << "unexpected message dialog: " << Text;
      return mrCancel;
    }
    const TModalResult answer = DlgAnswers.front();
    DlgAnswers.pop_front();
    return answer;
  }

  void ShowException(const std::string& Message) override {
    Log.push_back({Kind::Exception, Message, mtError, {mbOK}});
  }

  bool ExecuteSave(TSaveDialog& Dialog) override {
    SaveDialogs.push_back(Dialog);
    if (SaveThrough) {
      Log.push_back({Kind::Save, Dialog.FileName(), mtCustom, {}, {}, Dialog.InitialDir()});
      return SaveThrough->ExecuteSave(Dialog);
    }
    return ChooseFile(Kind::Save, SaveAnswers, Dialog);
  }

  bool ExecuteOpen(TOpenDialog& Dialog) override { return ChooseFile(Kind::Open, OpenAnswers, Dialog); }

  bool ExecutePrint(TCommonDialog& Dialog) override {
    Log.push_back({dynamic_cast<TPrintDialog*>(&Dialog) ? Kind::Print : Kind::PrinterSetup, "", mtCustom, {}});
    if (PrintAnswers.empty()) {
      ADD_FAILURE() << "unexpected print dialog";
      return false;
    }
    const auto answer = PrintAnswers.front();
    PrintAnswers.pop_front();
    return answer(Dialog);
  }

  bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value) override {
    Log.push_back({Kind::Input, Prompt, mtCustom, {}, Caption, Value});
    if (InputAnswers.empty()) {
      ADD_FAILURE() << "unexpected input prompt " << Prompt;
      return false;
    }
    const std::optional<std::string> answer = InputAnswers.front();
    InputAnswers.pop_front();
    if (!answer) return false;
    Value = *answer;
    return true;
  }

  std::string InputBox(const std::string& Caption, const std::string& Prompt, const std::string& Default) override {
    std::string value = Default;
    return InputQuery(Caption, Prompt, value) ? value : Default;
  }

  // The items offered by each list shown.
  std::vector<std::vector<std::string>> ChoiceItems;
  // Indexes chosen from lists; -1 cancels.
  std::deque<int> ChoiceAnswers;

  int ChooseItem(const std::string& Caption, const std::string& Prompt,
                 const std::vector<std::string>& Items) override {
    Log.push_back({Kind::Choice, Prompt, mtCustom, {}, Caption});
    ChoiceItems.push_back(Items);
    if (ChoiceAnswers.empty()) {
      ADD_FAILURE() << "unexpected list " << Prompt;
      return -1;
    }
    const int answer = ChoiceAnswers.front();
    ChoiceAnswers.pop_front();
    return answer;
  }

  TModalResult RunModal(TForm& Form) override {
    Log.push_back({Kind::Modal, Form.Caption(), mtCustom, {}});
    if (ModalAnswers.empty()) {
      ADD_FAILURE() << "unexpected modal form " << Form.Caption();
      return mrCancel;
    }
    const auto answer = ModalAnswers.front();
    ModalAnswers.pop_front();
    const TModalResult result = answer(Form);
    return Form.ModalResult() != mrNone ? Form.ModalResult() : result;
  }

  // The next answer of a file dialog, written into it.
  bool ChooseFile(Kind What, std::deque<std::optional<std::string>>& Answers, TOpenDialog& Dialog) {
    Log.push_back({What, Dialog.FileName(), mtCustom, {}, {}, Dialog.InitialDir()});
    if (Answers.empty()) {
      ADD_FAILURE() << "unexpected file dialog proposing " << Dialog.FileName();
      return false;
    }
    const std::optional<std::string> answer = Answers.front();
    Answers.pop_front();
    if (!answer) return false;
    Dialog.SetFileName(*answer);
    return true;
  }

  // The texts shown of one kind, in order.
  std::vector<std::string> Texts(Kind What) const {
    std::vector<std::string> texts;
    for (const Shown& shown : Log)
      if (shown.What == What) texts.push_back(shown.Text);
    return texts;
  }
};

}  // namespace quil::test
