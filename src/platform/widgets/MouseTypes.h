// The mouse button and shift state that the controls' mouse events carry, in the class library's
// terms: TShiftState is a set of the modifier keys and mouse buttons held while the event happened.
// Built from Qt's button and modifier flags of the event.
#pragma once

#include <QtCore/qnamespace.h>

#include <initializer_list>
#include <optional>

namespace platform {

enum TMouseButton { mbLeft, mbRight, mbMiddle };

enum TShiftStateFlag { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle };

class TShiftState {
public:
    constexpr TShiftState() = default;
    constexpr TShiftState(std::initializer_list<TShiftStateFlag> flags) {
        for (TShiftStateFlag flag : flags)
            *this << flag;
    }

    constexpr TShiftState& operator<<(TShiftStateFlag flag) {
        fBits |= Bit(flag);
        return *this;
    }
    constexpr bool Contains(TShiftStateFlag flag) const { return (fBits & Bit(flag)) != 0; }
    friend constexpr bool operator==(TShiftState, TShiftState) = default;

private:
    static constexpr unsigned Bit(TShiftStateFlag flag) { return 1u << flag; }
    unsigned fBits = 0;
};

// Qt also reports the back and extra buttons; they have no TMouseButton.
inline std::optional<TMouseButton> MouseButtonOf(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return mbLeft;
    case Qt::RightButton:
        return mbRight;
    case Qt::MiddleButton:
        return mbMiddle;
    default:
        return std::nullopt;
    }
}

inline TShiftState ShiftStateOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    TShiftState shift;
    if (modifiers & Qt::ShiftModifier)
        shift << ssShift;
    if (modifiers & Qt::AltModifier)
        shift << ssAlt;
    if (modifiers & Qt::ControlModifier)
        shift << ssCtrl;
    if (buttons & Qt::LeftButton)
        shift << ssLeft;
    if (buttons & Qt::RightButton)
        shift << ssRight;
    if (buttons & Qt::MiddleButton)
        shift << ssMiddle;
    return shift;
}

} // namespace platform
