/*
 * Shows recent log lines in a table on a panel that slides between a closed and an open centre.
 * logMessage strips the prefix, appends to the bounded content_ and reloads the table, which reads
 * its rows back through the data source methods. A drag on the handle moves the panel directly;
 * the end of a drag and a long press go through setOpened, which settles state, position and
 * opacity and tells the delegate. Content and views are used without a lock, so calls belong on
 * the main thread.
 */
#include "ui/shell/LogContentView.h"

#include <algorithm>

#include "platform/ui/Animation.h"
#include "platform/ui/Controls.h"
#include "ui/shell/DailyLogFormatter.h"

using platform::Point;
using platform::Rect;

namespace {
constexpr const char* kCellIdentifier = "LogCell";
}  // namespace

LogContentView::LogContentView(const Rect& frame, Point openCenter, Point closeCenter,
                               LogContentViewlDelegate* delegate)
    : View(frame), closedCenter_(closeCenter), openedCenter_(openCenter), delegate_(delegate) {
  const float width = frame.width();
  const float height = frame.height();

  auto background = std::make_shared<platform::ImageView>(Rect(0, 0, width, height));
  background->setImage(platform::imageNamed("background.png"));
  addSubview(background);

  // The table ends 20 points above the bottom edge and leaves that strip to the handle: a panel
  // 480 high gets a 460-point table.
  tableView_ = std::make_shared<platform::TableView>(Rect(0, 0, width, height - kHandleHeight));
  tableView_->separatorColor = platform::Color::clear();
  tableView_->setBackgroundColor(platform::Color::clear());
  tableView_->rowHeight = kRowHeight;
  tableView_->allowsSelection = false;
  tableView_->setDataSource(this);
  tableView_->setDelegate(this);
  addSubview(tableView_);

  auto clear = std::make_shared<platform::Button>(Rect(250, 0, 60, 30), platform::ButtonType::RoundedRect);
  clear->setTitle("clear", platform::ControlStateNormal);
  clear->setBackgroundColor(platform::Color::clear());
  clear->addTarget(this, platform::Selector("onReset:", [this] { onReset(); }), platform::ControlEventTouchUpInside);
  addSubview(clear);

  handleView_ = std::make_shared<platform::View>(Rect(0, height - kHandleHeight, width, kHandleHeight));
  handleView_->setBackgroundColor(platform::Color::white(0.3f, 0.8f));
  addSubview(handleView_);

  dragRecognizer_ = std::make_shared<platform::PanGestureRecognizer>();
  dragRecognizer_->minimumNumberOfTouches = 1;
  dragRecognizer_->maximumNumberOfTouches = 1;
  dragRecognizer_->addTarget(this, [this](platform::GestureRecognizer& r) {
    handleDrag(static_cast<platform::PanGestureRecognizer&>(r));
  });
  handleView_->addGestureRecognizer(dragRecognizer_);
  tapRecognizer_ = std::make_shared<platform::LongPressGestureRecognizer>();
  tapRecognizer_->addTarget(this, [this](platform::GestureRecognizer& r) {
    handleTap(static_cast<platform::LongPressGestureRecognizer&>(r));
  });
  handleView_->addGestureRecognizer(tapRecognizer_);

  // The closed look is set directly and not through setOpened, which would also call the delegate.
  setCenter(closedCenter_);
  setAlpha(kClosedAlpha);
}

LogContentView::~LogContentView() {
  // The table and the recognizers are shared and point back to this panel, so the links are cut
  // here in case another owner keeps them alive longer.
  tableView_->setDataSource(nullptr);
  tableView_->setDelegate(nullptr);
  dragRecognizer_->removeTarget(this);
  tapRecognizer_->removeTarget(this);
}

std::string LogContentView::displayText(const std::string& line) {
  const size_t offset = DailyLogFormatter::messageOffset(line);
  return offset == std::string::npos ? line : line.substr(offset);
}

void LogContentView::logMessage(const std::string& line) {
  // The visible rows and the count are read before the append, so they describe what the user saw.
  // With 20 rows visible, the last being 95, and 100 lines, 10 >= 5 follows the new line; with 80
  // as the last row, 10 >= 20 fails and the view stays put. With no visible rows the test passes
  // just for an empty log.
  const auto visible = tableView_->indexPathsForVisibleRows();
  const int32_t v = static_cast<int32_t>(visible.size());
  const int32_t r = visible.empty() ? 0 : visible.back().row;
  const int32_t c = content_.count();
  content_.addObject(displayText(line));
  tableView_->reloadData();
  // Follow the end only while the user looks at or near it.
  if (v / 2 >= c - r) scrollToLastRow();
}

void LogContentView::onReset() {
  content_.clear();
  tableView_->reloadData();
}

void LogContentView::scrollToLastRow() {
  const int32_t n = content_.count();
  if (n > 0)
    tableView_->scrollToRowAtIndexPath(platform::IndexPath::forRow(n - 1, 0), platform::TableViewScrollPosition::Bottom,
                                       true);
}

void LogContentView::handleDrag(platform::PanGestureRecognizer& recognizer) {
  switch (recognizer.state()) {
    case platform::GestureState::Began:
      startPos_ = center();
      // Centres with the same x slide vertically, others along x. Centres (160, -200) and (160,
      // 200) give the vertical axis and a range of -200 to 200, whichever of the two is the open
      // one.
      verticalAxis_ = openedCenter_.x == closedCenter_.x;
      if (verticalAxis_) {
        minPos_ = std::min(openedCenter_.y, closedCenter_.y);
        maxPos_ = std::max(openedCenter_.y, closedCenter_.y);
      } else {
        minPos_ = std::min(openedCenter_.x, closedCenter_.x);
        maxPos_ = std::max(openedCenter_.x, closedCenter_.x);
      }
      break;
    case platform::GestureState::Changed: {
      const Point translation = recognizer.translationInView(superview());
      const float start = verticalAxis_ ? startPos_.y : startPos_.x;
      const float moved = start + (verticalAxis_ ? translation.y : translation.x);
      const float clamped = std::clamp(moved, minPos_, maxPos_);
      // At a limit the recognizer's translation is cut back too, so a finger that turns round
      // moves the panel at once. From -200 with a limit of 200, a drag of 450 asks for 250; the
      // centre is held at 200 and the translation becomes 400.
      if (clamped != moved) {
        const float distance = clamped - start;
        recognizer.setTranslation(verticalAxis_ ? Point{translation.x, distance} : Point{distance, translation.y},
                                  superview());
      }
      setCenter(verticalAxis_ ? Point{startPos_.x, clamped} : Point{clamped, startPos_.y});
      if (alpha() < 1.0f) setAlpha(1.0f);
      break;
    }
    case platform::GestureState::Ended: {
      const Point velocity = recognizer.velocityInView(superview());
      const float along = verticalAxis_ ? velocity.y : velocity.x;
      // Direction decides, not distance: a negative speed picks the lower coordinate, zero or more
      // the higher one.
      const float target = along < 0 ? minPos_ : maxPos_;
      const float open = verticalAxis_ ? openedCenter_.y : openedCenter_.x;
      // Exact float comparison works because target is a copy of one of the two centres'
      // coordinates.
      setOpened(open == target, animate_);
      break;
    }
    default:
      break;
  }
}

void LogContentView::handleTap(platform::LongPressGestureRecognizer& recognizer) {
  // A long press acts once, when the finger that held long enough lifts.
  if (recognizer.state() != platform::GestureState::Ended) return;
  setOpened(!opened_, animate_);
  scrollToLastRow();
}

void LogContentView::setOpened(bool opened, bool animated) {
  // Set before any animation runs, so isOpened and a further toggle see the new state at once.
  opened_ = opened;
  auto changes = [this, opened] {
    setCenter(opened ? openedCenter_ : closedCenter_);
    setAlpha(opened ? 1.0f : kClosedAlpha);
  };
  if (animated) {
    // Gestures wait until the panel has settled.
    dragRecognizer_->setEnabled(false);
    tapRecognizer_->setEnabled(false);
    // The completion can run after the panel is gone, so it checks this reference before it
    // touches a member.
    std::weak_ptr<platform::Object> weak = weak_from_this();
    platform::Animations::animateWithDuration(animationDuration_, 0, platform::AnimationOptionCurveEaseOut, changes,
                                              [this, weak](bool finished) {
                                                if (weak.lock()) animationDidStop(finished);
                                              });
  } else {
    changes();
  }
  // The delegate is told as the move starts, not when it ends, and also when the panel was already
  // in the requested state.
  if (delegate_) delegate_->onLogContentVisible(opened);
}

void LogContentView::animationDidStop(bool finished) {
  if (!finished) return;
  dragRecognizer_->setEnabled(true);
  // The long press goes back to the caller's choice, so a toggle that was switched off stays off
  // after an animation.
  tapRecognizer_->setEnabled(toggleOnTap_);
}

void LogContentView::setToggleOnTap(bool toggle) {
  toggleOnTap_ = toggle;
  tapRecognizer_->setEnabled(toggle);
}

int LogContentView::numberOfRowsInSection(platform::TableView&, int) { return content_.count(); }

float LogContentView::heightForRowAtIndexPath(platform::TableView&, const platform::IndexPath&) { return kRowHeight; }

std::shared_ptr<platform::TableViewCell> LogContentView::cellForRowAtIndexPath(platform::TableView& tableView,
                                                                               const platform::IndexPath& indexPath) {
  auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (!cell) {
    cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, kCellIdentifier);
    cell->setBackgroundColor(platform::Color::clear());
    cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
    cell->textLabel()->setFont(platform::Font::systemFontOfSize(9));
    cell->textLabel()->setTextColor(platform::Color::whiteColor());
    cell->textLabel()->setBackgroundColor(platform::Color::clear());
  }
  // A reused cell still carries another row's text, so the text is set outside the creation
  // branch.
  if (indexPath.row >= 0 && indexPath.row < content_.count()) cell->textLabel()->setText(content_.objectAtIndex(indexPath.row));
  return cell;
}
