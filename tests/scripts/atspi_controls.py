#!/usr/bin/env python3
"""What a screen reader finds in the real window, read through the AT-SPI registry.

Run by test_atspi_tree.sh with the program already started on a private session bus.
Walks the application's accessible tree (never the program's own code) and checks, as a
screen reader would meet them:
  - every drop-down (Method, Auth Type, Content Type, Environment) is named, reads as its
    chosen entry (text), and holds a list of its entries with the chosen one selected;
    choosing an entry through its action changes what the drop-down reads;
  - every secret field of the Authorization page has a "Show" toggle that reports its
    checked state;
  - the response's "Pretty" toggle reports a checked state that follows it.
Prints one line per fact and "PASS", or "FAIL: ..." and exits 1.

  atspi_controls.py <loopback URL of a JSON body>
"""
import sys
import time

import pyatspi

TIMEOUT = 30.0


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def wait_for(what, probe, seconds=TIMEOUT):
    deadline = time.monotonic() + seconds
    while True:
        try:
            found = probe()
        except Exception:  # the tree changes under a walk; look again
            found = None
        if found:
            return found
        if time.monotonic() > deadline:
            fail("timed out waiting for " + what)
        time.sleep(0.1)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and "rindlewick" in (app.name or "").lower().replace(" ", ""):
            return app
    return None


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def find(root, role, name, only_showing=True):
    def match(node):
        return (node is not None and node.getRole() == role and node.name == name and
                (not only_showing or showing(node)))
    return pyatspi.findDescendant(root, match)


def text_of(node):
    text = node.queryText()
    return text.getText(0, -1)


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i).lower() in ("press", "click", "toggle", "activate"):
            action.doAction(i)
            return
    if action.nActions == 0:
        fail("%s %r has no action" % (node.getRoleName(), node.name))
    action.doAction(0)


def check_drop_down(app, name, expect_entries, choose=None):
    combo = wait_for("the drop-down " + name,
                     lambda: find(app, pyatspi.ROLE_COMBO_BOX, name))
    shown = text_of(combo)
    if combo.childCount != 1:
        fail("%s has %d children, not its list" % (name, combo.childCount))
    entries = combo.getChildAtIndex(0)
    if entries.getRole() != pyatspi.ROLE_LIST:
        fail("%s's child is a %s, not a list" % (name, entries.getRoleName()))
    names = [entries.getChildAtIndex(i).name for i in range(entries.childCount)]
    for expected in expect_entries:
        if expected not in names:
            fail("%s lacks the entry %r (it has %r)" % (name, expected, names))
    selected = [entries.getChildAtIndex(i).name for i in range(entries.childCount)
                if entries.getChildAtIndex(i).getState().contains(pyatspi.STATE_SELECTED)]
    if selected != [shown]:
        fail("%s reads %r but %r is selected" % (name, shown, selected))
    print("%s: combo box reading %r, entries %r" % (name, shown, names))
    if choose is None:
        return
    entry = entries.getChildAtIndex(names.index(choose))
    press(entry)
    wait_for("%s to read %r" % (name, choose), lambda: text_of(combo) == choose)
    if not entry.getState().contains(pyatspi.STATE_SELECTED):
        fail("%s: the chosen entry %r is not selected" % (name, choose))
    print("%s: chose %r through its action, now reads %r" % (name, choose, text_of(combo)))


def choose(app, name, entry_name):
    combo = find(app, pyatspi.ROLE_COMBO_BOX, name)
    entries = combo.getChildAtIndex(0)
    names = [entries.getChildAtIndex(i).name for i in range(entries.childCount)]
    press(entries.getChildAtIndex(names.index(entry_name)))
    wait_for("%s to read %r" % (name, entry_name), lambda: text_of(combo) == entry_name)


def show_page(app, title):
    tab = wait_for("the page tab " + title, lambda: find(app, pyatspi.ROLE_PAGE_TAB, title))
    press(tab)
    wait_for(title + " to be selected",
             lambda: tab.getState().contains(pyatspi.STATE_SELECTED))


def checked(node):
    return node.getState().contains(pyatspi.STATE_CHECKED)


def check_toggle(node, what):
    # A check box or toggle button is checkable by its role; anything else must say so.
    if not node.getState().contains(pyatspi.STATE_CHECKABLE) and \
            node.getRole() not in (pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX):
        fail("%s is not checkable: a %s with %s" % (
            what, node.getRoleName(),
            [pyatspi.stateToString(s) for s in node.getState().getStates()]))
    before = checked(node)
    press(node)
    wait_for(what + " to change its checked state", lambda: checked(node) != before)
    press(node)
    wait_for(what + " to change back", lambda: checked(node) == before)
    print("%s: %s, checked state follows it" % (what, node.getRoleName()))


def main():
    url = sys.argv[1]
    app = wait_for("the application on the AT-SPI bus", application)
    print("application: %r" % app.name)
    # The main window follows the splash.
    wait_for("the main window's Method drop-down",
             lambda: find(app, pyatspi.ROLE_COMBO_BOX, "Method"), 40)

    check_drop_down(app, "Method", ["GET", "POST", "PUT", "DELETE", "PATCH"], choose="POST")
    check_drop_down(app, "Environment", ["No environment"])

    show_page(app, "Authorization")
    check_drop_down(app, "Auth Type", ["No Auth", "Basic Auth", "Bearer Token", "API Key"],
                    choose="Basic Auth")
    for auth_type, fields in (("Basic Auth", ["Password"]), ("Bearer Token", ["Token"]),
                              ("API Key", ["Value"])):
        choose(app, "Auth Type", auth_type)
        for field in fields:
            box = wait_for("the %s field" % field,
                           lambda: find(app, pyatspi.ROLE_PASSWORD_TEXT, field) or
                           find(app, pyatspi.ROLE_TEXT, field))
            toggle = pyatspi.findDescendant(box, lambda n: n is not None and n.name == "Show")
            if toggle is None:
                fail("the %s field of %s has no \"Show\" toggle" % (field, auth_type))
            check_toggle(toggle, "%s's Show toggle (%s)" % (field, auth_type))

    choose(app, "Auth Type", "No Auth")

    show_page(app, "Body")
    check_drop_down(app, "Content Type", ["JSON (application/json)", "Text (text/plain)"],
                    choose="XML (application/xml)")

    # A JSON answer, sent from the URL field, for the Pretty toggle.
    choose(app, "Method", "GET")
    field = wait_for("the URL field", lambda: find(app, pyatspi.ROLE_TEXT, "Request URL"))
    field.queryEditableText().setTextContents(url)
    wait_for("the URL to be taken", lambda: text_of(field) == url)
    press(wait_for("the Send button", lambda: find(app, pyatspi.ROLE_PUSH_BUTTON, "Send")))
    pretty = wait_for("the Pretty toggle",
                      lambda: pyatspi.findDescendant(
                          app, lambda n: n is not None and n.name == "Pretty" and showing(n)))
    check_toggle(pretty, "Pretty")
    print("PASS")


if __name__ == "__main__":
    main()
