// A horizontal track bar: a slider over the range 0..Max without tick marks. OnChange is raised for
// every change the user makes (dragging the thumb, clicking the channel, keys), possibly more than
// once for one position; a program setting Position or Max clamps the position and raises nothing.
// Reached by Tab only with TabStop; a click still gives it the keys. Its presses, and the moves
// after them, never reach the window beneath. Over QSlider.
#pragma once

#include <QSlider>

#include <functional>

namespace platform {

class TTrackBar : public QSlider {
    Q_OBJECT
    Q_PROPERTY(int Max READ Max WRITE SetMax)
    Q_PROPERTY(int Position READ Position WRITE SetPosition)
    Q_PROPERTY(int Frequency READ Frequency WRITE SetFrequency)
    Q_PROPERTY(int LineSize READ LineSize WRITE SetLineSize)
    Q_PROPERTY(int PageSize READ PageSize WRITE SetPageSize)
    Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)

public:
    explicit TTrackBar(QWidget* parent = nullptr);

    int Max() const { return maximum(); }
    void SetMax(int value);
    int Position() const { return value(); }
    void SetPosition(int value);
    int Frequency() const { return tickInterval(); }
    void SetFrequency(int value) { setTickInterval(value); }
    int LineSize() const { return singleStep(); }
    void SetLineSize(int value) { setSingleStep(value); }
    int PageSize() const { return pageStep(); }
    void SetPageSize(int value) { setPageStep(value); }
    bool TabStop() const { return focusPolicy() == Qt::StrongFocus; }
    void SetTabStop(bool value) { setFocusPolicy(value ? Qt::StrongFocus : Qt::ClickFocus); }

    std::function<void()> OnChange;

private:
    void PositionChanged();

    bool fProgramChange = false;
};

} // namespace platform
