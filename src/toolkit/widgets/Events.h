#pragma once

#include "toolkit/Types.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <functional>

// The event sender that every handler takes and none of ours reads.
using TObject = QObject;

// A control's event: the handler gets the control that raised it.
using TNotifyEvent = std::function<void(TObject* sender)>;

// A question a control asks its owner, such as what it shows in words.
using TTextQuery = std::function<QString(TObject* sender)>;

// A size a control asks its owner for, such as that of the picture it shows.
using TSizeQuery = std::function<QSize(TObject* sender)>;

// Runs an event's handler, if one is set, inside the application's error guard: nothing a
// handler throws goes back into the toolkit.
void Fire(const TNotifyEvent& event, TObject* sender) noexcept;
