#pragma once
// The port selection: the Click of CommSel closes the open port, opens the
// chosen one and remembers its number under "Qorcomm".
namespace tarvel {

struct ControlPanel;

void CommSel_Click(ControlPanel& panel);

}  // namespace tarvel
