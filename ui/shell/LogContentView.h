#pragma once
// The on-screen log panel, pulled down by its handle to show the last lines of the application's log.
#include <memory>
#include <string>

#include "platform/ui/Gesture.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "ui/shell/CircularArray.h"

class LogContentViewlDelegate {
 public:
  virtual ~LogContentViewlDelegate() = default;
  virtual void onLogContentVisible(bool opened) = 0;
};

// The log panel: folded up above the screen with its 20-point handle showing, pulled down by the handle or
// toggled by a long press on it. Shows the last 1000 lines without the log line's prefix.
class LogContentView : public platform::View,
                       private platform::TableViewDataSource,
                       private platform::TableViewDelegate {
 public:
  static constexpr int32_t kCapacity = 1000;
  static constexpr float kHandleHeight = 20;
  static constexpr float kRowHeight = 12;
  static constexpr float kClosedAlpha = 0.2f;

  LogContentView(const platform::Rect& frame, platform::Point openCenter, platform::Point closeCenter,
                 LogContentViewlDelegate* delegate);
  ~LogContentView() override;
  std::string className() const override { return "LogContentView"; }

  void logMessage(const std::string& line);
  void onReset();
  void setOpened(bool opened, bool animated);
  bool isOpened() const { return opened_; }
  void setToggleOnTap(bool toggle);
  bool toggleOnTap() const { return toggleOnTap_; }
  void handleDrag(platform::PanGestureRecognizer& recognizer);
  void handleTap(platform::LongPressGestureRecognizer& recognizer);

  platform::View* handleView() const { return handleView_.get(); }
  platform::TableView* tableView() const { return tableView_.get(); }
  platform::PanGestureRecognizer* dragRecognizer() const { return dragRecognizer_.get(); }
  platform::LongPressGestureRecognizer* tapRecognizer() const { return tapRecognizer_.get(); }
  const CircularArray<std::string>& content() const { return content_; }

  // The text a row shows for a log line: the message without the formatter's prefix, or the whole line
  // when it has no such prefix.
  static std::string displayText(const std::string& line);

 private:
  int numberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                 const platform::IndexPath& indexPath) override;
  float heightForRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  // The end of the open or close animation.
  void animationDidStop(bool finished);
  void scrollToLastRow();

  platform::Point closedCenter_;
  platform::Point openedCenter_;
  std::shared_ptr<platform::View> handleView_;
  std::shared_ptr<platform::TableView> tableView_;
  std::shared_ptr<platform::PanGestureRecognizer> dragRecognizer_;
  std::shared_ptr<platform::LongPressGestureRecognizer> tapRecognizer_;
  CircularArray<std::string> content_{kCapacity};
  platform::Point startPos_;
  float minPos_ = 0;
  float maxPos_ = 0;
  bool opened_ = false;
  bool verticalAxis_ = true;
  bool toggleOnTap_ = true;
  bool animate_ = true;
  double animationDuration_ = 0.4;
  LogContentViewlDelegate* delegate_ = nullptr;
};
