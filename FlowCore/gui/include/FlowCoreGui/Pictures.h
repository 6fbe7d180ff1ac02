#pragma once
// The pictures of toolbar buttons and menu items, named by what the button does. Every picture
// comes from the desktop's icon theme by its freedesktop icon name; where the desktop's theme
// lacks it (or there is no desktop), from Adwaita, which the setup installs. Windows and nodes
// take their pictures from here only, so that one table maps them all.
//
//     item->SetIcon(FlowGui::PictureIcon(FlowGui::EPicture::Open));

#include <QIcon>

#include "FlowCoreGui/Export.h"

namespace FlowGui {

enum class EPicture {
    Open,       // open a file (scheme, profile)
    Save,       // save a file
    SaveAs,     // save into a file the user names
    Restore,    // back to the initial parameters
    Help,       // the help pages
    About,      // the program's information
    Start,      // start a sweep or a run
    Stop,       // stop it
    Pause,      // hold it
    Add,        // add an entry
    Delete,     // remove an entry
    Edit,       // the properties of an entry
    Refresh,    // read again
    Connect,    // connect to the instrument
    Disconnect, // disconnect from it
    Collapse,   // make a window small again
    Stretch,    // make a window take all the room
    Close,      // close a window
    MoveUp,     // move an entry up
    MoveDown,   // move an entry down
    ClearAll,   // empty a whole list
    Center,     // take the selected value as the centre
};

// The freedesktop icon name of the picture ("document-open").
FLOWGUI_API const char* PictureIconName(EPicture picture);
// The picture from the icon theme; a null icon when no theme has it.
FLOWGUI_API QIcon PictureIcon(EPicture picture);

} // namespace FlowGui
