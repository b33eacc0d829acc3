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
  enum class Kind { Message, MessageDlg, Exception, Save, Modal };
  struct Shown {
    Kind What;
    std::string Text;  // the message, the proposed file name or the form's caption
    TMsgDlgType DlgType = mtCustom;
    TMsgDlgButtons Buttons;
  };

  std::vector<Shown> Log;
  // Answers of MessageDlg calls offering more than one button.
  std::deque<TModalResult> DlgAnswers;
  // Chosen file names; nullopt cancels.
  std::deque<std::optional<std::string>> SaveAnswers;
  // Every save dialog as it was when shown (title, folder, options).
  std::vector<TSaveDialog> SaveDialogs;
  // What the user does in a modal form: act on it and give its result
  // (when the action leaves ModalResult unset).
  std::deque<std::function<TModalResult(TForm&)>> ModalAnswers;

  void ShowMessage(const std::string& Text) override { Log.push_back({Kind::Message, Text, mtCustom, {mbOK}}); }

  TModalResult MessageDlg(const std::string& Text, TMsgDlgType DlgType, TMsgDlgButtons Buttons) override {
    Log.push_back({Kind::MessageDlg, Text, DlgType, Buttons});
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
    Log.push_back({Kind::Save, Dialog.FileName(), mtCustom, {}});
    SaveDialogs.push_back(Dialog);
    if (SaveAnswers.empty()) {
      ADD_FAILURE() << "unexpected save dialog proposing " << Dialog.FileName();
      return false;
    }
    const std::optional<std::string> answer = SaveAnswers.front();
    SaveAnswers.pop_front();
    if (!answer) return false;
    Dialog.SetFileName(*answer);
    return true;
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

  // The texts shown of one kind, in order.
  std::vector<std::string> Texts(Kind What) const {
    std::vector<std::string> texts;
    for (const Shown& shown : Log)
      if (shown.What == What) texts.push_back(shown.Text);
    return texts;
  }
};

}  // namespace quil::test
