// The shell opens its overview when it starts; a session someone works in has left it. The
// tests' sessions start the shell and nothing else, so this leaves it once the shell is up.
const Main = imports.ui.main;

function init() {}

function enable() {
    if (Main.layoutManager._startingUp)
        Main.layoutManager.connect('startup-complete', () => Main.overview.hide());
    else
        Main.overview.hide();
}

function disable() {}
