#pragma once

// How the process was asked to show its main window when it was started. Only Windows
// passes such a request; elsewhere it is always Normal.
enum class TShowRequest { Normal, Maximized, Minimized };

TShowRequest StartupShowRequest();
