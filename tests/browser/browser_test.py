#!/usr/bin/env python3
"""The web display in a real browser: headless Chromium, driven through Selenium by clicks and
typing only, works a running program's page and saves screenshots of what it saw.

The program is started on a fresh profile and must print "web display: <address>" on its
first line of output. A scenario is a function of the Page it drives; `samples` works the
sample dialogs of qb-web-sample, `send-and-sync` a whole send and sync in outlook-sim --web
against a sandbox the script starts (--sandbox), with the libraries it names registered first
(--register). Exit status 0 when the scenario held, 77 when Chromium, its driver or Selenium is
missing (ctest counts that as skipped), 1 otherwise.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
DRIVER = shutil.which("chromedriver") or "/usr/bin/chromedriver"

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.common.exceptions import StaleElementReferenceException
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select, WebDriverWait
    import send_and_sync
except ImportError:
    webdriver = None
    send_and_sync = None
from sandbox_service import Sandbox


class Page:
    """The page as a person works it, with the checks a person makes by looking."""

    def __init__(self, driver, artefacts, sandbox=None, examples=None, docs_shot=None):
        self.driver = driver
        self.artefacts = artefacts
        self.sandbox = sandbox      # the signing service, when the scenario has one
        self.examples = examples    # the examples folder the profile was made from
        self.docs_shot = docs_shot  # where the scenario saves its picture for the README

    def wait(self, what, condition, seconds=10):
        # A control redrawn while it is read is read again.
        return WebDriverWait(self.driver, seconds, poll_frequency=0.05,
                             ignored_exceptions=[StaleElementReferenceException]).until(
            lambda d: condition(), message="waited for " + what)

    def shot(self, name):
        self.driver.save_screenshot(os.path.join(self.artefacts, name + ".png"))

    # the mail client
    def folder(self, name):
        # clicked again when the list was redrawn under the click
        self.wait("the folder " + name + " clicked", lambda: self.driver.find_element(
            By.CSS_SELECTOR, '#folders li[data-folder="%s"]' % name).click() or True)
        self.wait("folder " + name, lambda: self.driver.find_element(
            By.CSS_SELECTOR, "#folders li.current").get_attribute("data-folder") == name)

    def item_rows(self):
        return [[td.text for td in row.find_elements(By.TAG_NAME, "td")]
                for row in self.driver.find_elements(By.CSS_SELECTOR, "#items tr[data-item]")]

    def open_item(self, subject):
        def attempt():
            row = next((r for r in self.driver.find_elements(By.CSS_SELECTOR, "#items tr[data-item]")
                        if subject in r.text), None)
            return row is not None and (ActionChains(self.driver).double_click(row).perform() or True)
        self.wait("the item " + subject + " opened", attempt)
        return self.wait("the item window", lambda: self.driver.find_elements(By.CSS_SELECTOR, ".inspector"))[0]

    def client_button(self, caption, window=None):
        """A command bar or ribbon button of the main window, or of the item window whose
        title holds `window`."""
        def attempt():  # again when the page was redrawn while it was read
            scope = self.driver.find_element(By.ID, "client")
            if window:
                scope = next(w for w in scope.find_elements(By.CSS_SELECTOR, ".inspector")
                             if window in w.find_element(By.CSS_SELECTOR, ".inspector-title").text)
            buttons = scope.find_elements(By.CSS_SELECTOR, ".ribbon-button, .bar-button")
            next(b for b in buttons if b.text == caption).click()
            return True
        self.wait('the button "%s" clicked' % caption, attempt)

    # dialogs
    def dialog(self, caption):
        def find():
            for d in self.driver.find_elements(By.CSS_SELECTOR, ".dialog"):
                if d.find_element(By.CSS_SELECTOR, ".caption").text == caption and "disabled" not in d.get_attribute("class"):
                    return d
            return None
        return self.wait('the dialog "%s"' % caption, find)

    def closed(self, caption):
        self.wait('the dialog "%s" to close' % caption, lambda: not any(
            d.find_element(By.CSS_SELECTOR, ".caption").text == caption
            for d in self.driver.find_elements(By.CSS_SELECTOR, ".dialog")))

    # The helpers below take a dialog or its caption; by its caption, the dialog is found again
    # each time it is read, so a redraw between two looks does not matter.
    def resolved(self, dialog):
        return self.dialog(dialog) if isinstance(dialog, str) else dialog

    def control(self, dialog, control_id):
        return self.resolved(dialog).find_element(By.CSS_SELECTOR, '[data-control="%d"]' % control_id)

    def click(self, dialog, control_id):
        self.control(dialog, control_id).click()

    def check(self, dialog, control_id):
        """Clicks a check box or radio button and waits to see it checked."""
        caption = dialog.find_element(By.CSS_SELECTOR, ".caption").text
        self.click(dialog, control_id)
        self.wait("the box checked", lambda: self.control(self.dialog(caption), control_id)
                  .find_element(By.CSS_SELECTOR, ".box").text in ("✓", "●"))

    def button(self, dialog, text):
        def attempt():
            found = next((b for b in self.resolved(dialog).find_elements(By.CSS_SELECTOR, "button.control")
                          if b.text == text), None)
            return found is not None and (found.click() or True)
        self.wait('the button "%s" clicked' % text, attempt)

    def type_into(self, dialog, control_id, text, replace=False, secret=False):
        """Types into a field; with replace, what it held is first taken out as a person does
        (End, then Backspace for each character). A secret field shows a dot for each character."""
        before = self.wait("the field", lambda: [self.control(dialog, control_id).text])[0] if replace else ""
        self.wait("the field clicked", lambda: self.control(dialog, control_id).click() or True)
        # Typed where the focus is, as a person types: the page keeps the focus on the field
        # when it redraws it.
        self.wait("the focus in the field", lambda: self.driver.switch_to.active_element.get_attribute("data-control")
                  == str(control_id))
        keys = ActionChains(self.driver)
        if before:
            keys.send_keys(Keys.END)
            for _ in before:
                keys.send_keys(Keys.BACKSPACE)
        keys.send_keys(text).perform()
        shown = "•" * len(text) if secret else text
        self.wait("the text typed", lambda: self.control(self.dialog_of(dialog), control_id).text == shown)

    def dialog_of(self, dialog):
        return self.dialog(dialog if isinstance(dialog, str) else dialog.find_element(By.CSS_SELECTOR, ".caption").text)

    def choose(self, dialog, control_id, text):
        self.wait("the choice made", lambda: Select(self.control(dialog, control_id)).select_by_visible_text(text)
                  or True)
        self.wait("the choice", lambda: Select(self.control(self.dialog_of(dialog), control_id))
                  .first_selected_option.text == text)

    def row(self, dialog, control_id, text):
        control = self.control(dialog, control_id)
        next(r for r in control.find_elements(By.CSS_SELECTOR, "[data-row]") if text in r.text).click()
        self.wait("the row selected", lambda: text in self.control(self.dialog_of(dialog), control_id)
                  .find_element(By.CSS_SELECTOR, ".selected").text)

    def date(self, dialog, control_id, text):
        self.control(dialog, control_id).find_element(By.TAG_NAME, "input").click()
        self.wait("the focus in the date", lambda: self.driver.switch_to.active_element.get_attribute("data-key")
                  .endswith(":input"))
        ActionChains(self.driver).key_down(Keys.CONTROL).send_keys("a").key_up(Keys.CONTROL) \
            .send_keys(text, Keys.ENTER).perform()
        self.wait("the date", lambda: self.control(self.dialog_of(dialog), control_id)
                  .find_element(By.TAG_NAME, "input").get_attribute("value") == text)

    def check_layout(self, dialog):
        """Every control inside its dialog, no two overlapping (a group box holds others),
        and no text cut: what a control shows fits in it."""
        problems = self.wait("the layout", lambda: [self.driver.execute_script(LAYOUT_PROBLEMS, self.resolved(dialog))])[0]
        if problems:
            raise AssertionError("layout of the dialog:\n  " + "\n  ".join(problems))


# The layout's problems as a script in the page: arguments[0] is the dialog.
LAYOUT_PROBLEMS = """
    const dialog = arguments[0], body = dialog.querySelector('.dialog-body').getBoundingClientRect();
    const boxes = [...dialog.querySelectorAll('.control')].map(n => ({n, r: n.getBoundingClientRect()}));
    const out = [];
    const name = n => n.className + ' ' + n.dataset.control + ' "' + n.textContent.slice(0, 30) + '"';
    for (const {n, r} of boxes) {
        if (r.left < body.left - 1 || r.top < body.top - 1 || r.right > body.right + 1 || r.bottom > body.bottom + 1)
            out.push('outside the dialog: ' + name(n));
        const cut = n.matches('.label, .check, .radio, button, .edit:not(.multiline)') &&
            (n.scrollWidth > n.clientWidth + 1 || n.scrollHeight > n.clientHeight + 1);
        if (cut) out.push('text cut: ' + name(n));
    }
    for (let i = 0; i < boxes.length; ++i)
        for (let j = i + 1; j < boxes.length; ++j) {
            const a = boxes[i], b = boxes[j];
            if (a.n.matches('.group, .frame') || b.n.matches('.group, .frame')) continue;
            const x = Math.min(a.r.right, b.r.right) - Math.max(a.r.left, b.r.left);
            const y = Math.min(a.r.bottom, b.r.bottom) - Math.max(a.r.top, b.r.top);
            if (x > 1 && y > 1) out.push('overlapping: ' + name(a.n) + ' and ' + name(b.n));
        }
    return out;"""


def samples(page, output):
    """qb-web-sample's client and its sample dialogs."""
    page.wait("the folders", lambda: page.driver.find_elements(By.CSS_SELECTOR, "#folders li"))
    page.folder("Tasks")
    rows = page.item_rows()
    assert ["Renew the office lease", "Not Started", "0"] == rows[0][:3], rows
    page.folder("Inbox")
    window = page.open_item("Lease for 12 Harbour Row")
    assert "Lease 12 Harbour Row.pdf" in window.text, window.text
    page.shot("client")
    window.find_element(By.CSS_SELECTOR, ".close").click()
    page.wait("the item window to close", lambda: not page.driver.find_elements(By.CSS_SELECTOR, ".inspector"))

    page.client_button("Form...")
    form = page.dialog("Sample form")
    page.check_layout(form)
    position = page.control(form, 206).get_attribute("data-position")
    page.wait("the progress bar to move", lambda: page.control(page.dialog("Sample form"), 206)
              .get_attribute("data-position") != position)
    page.type_into(form, 201, "Ann Lee")
    page.choose(form, 202, "Witness")
    page.check(form, 203)
    page.row(form, 204, "Q3 figures.txt")
    page.date(form, 205, "2027-03-15")
    page.control(page.dialog("Sample form"), 207).find_elements(By.CSS_SELECTOR, "td")[3].click()
    page.wait("the signer row", lambda: page.control(page.dialog("Sample form"), 207)
              .find_elements(By.CSS_SELECTOR, "tr.selected"))
    page.shot("form")
    page.button(page.dialog("Sample form"), "OK")
    page.closed("Sample form")
    output.expect("form: OK name=Ann Lee role=Witness notify=1 document=Q3 figures.txt due=2027-03-15 signer=1")

    page.client_button("Wizard...")
    wizard = page.dialog("Sample wizard")
    page.check_layout(wizard)
    page.type_into(wizard, 311, "dana@harbourrow.test")
    page.check(wizard, 313)
    page.shot("wizard-signer")
    page.button(page.dialog("Sample wizard"), "Next >")
    page.wait("the roles page", lambda: page.dialog("Sample wizard").find_elements(By.CSS_SELECTOR, '[data-control="321"]'))
    wizard = page.dialog("Sample wizard")
    page.check_layout(wizard)
    page.control(wizard, 321).find_elements(By.CSS_SELECTOR, "tr[data-row]")[1].find_element(By.TAG_NAME, "td").click()
    page.date(wizard, 322, "2027-04-01")
    page.shot("wizard-roles")
    page.button(page.dialog("Sample wizard"), "Finish")
    page.closed("Sample wizard")
    output.expect("wizard: finished email=dana@harbourrow.test order=any role=1 expires=2027-04-01")

    page.client_button("Notice...")
    notice = page.dialog("Quillbrook Error")
    page.check_layout(notice)
    assert "Try again later." in notice.text, notice.text
    page.shot("notice")
    page.button(notice, "OK")
    page.closed("Quillbrook Error")
    output.expect("notice: 1")


SCENARIOS = {"samples": samples, "send-and-sync": send_and_sync.send_and_sync}


class Output:
    """The program's output lines, read as they come."""

    def __init__(self, process):
        self.process = process
        self.lines = []

    def line(self, seconds):
        deadline = time.time() + seconds
        while time.time() < deadline:
            text = self.process.stdout.readline()
            if text:
                self.lines.append(text.rstrip("\n"))
                return self.lines[-1]
            if self.process.poll() is not None:
                break
        raise AssertionError("the program said nothing more; it said: %r" % self.lines)

    def expect(self, wanted, seconds=10):
        got = self.line(seconds)
        assert got == wanted, "the program said %r, not %r" % (got, wanted)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True, help="the program to start")
    parser.add_argument("--arg", action="append", default=[], help="an argument for it (repeatable)")
    parser.add_argument("--scenario", default="samples", choices=sorted(SCENARIOS))
    parser.add_argument("--artefacts", required=True, help="where the screenshots go")
    parser.add_argument("--sandbox", help="the signing service's program, started over HTTPS for the run")
    parser.add_argument("--sandbox-data", help="its accounts and templates (with --sandbox)")
    parser.add_argument("--register", action="append", default=[], metavar="LIBRARY",
                        help="registered on the profile first, by PROGRAM --register --library LIBRARY")
    parser.add_argument("--examples", help="the examples folder the program makes a fresh profile from")
    parser.add_argument("--docs-shot", default=os.environ.get("QB_DOCS_SHOT"),
                        help="save the scenario's picture for the README here (default $QB_DOCS_SHOT)")
    args = parser.parse_args()

    if webdriver is None or not os.path.exists(CHROMIUM) or not os.path.exists(DRIVER):
        print("skipped: chromium, chromium-driver or python3-selenium is not installed (scripts/setup-deps)")
        return 77
    os.makedirs(args.artefacts, exist_ok=True)
    if args.docs_shot:
        args.docs_shot = os.path.abspath(args.docs_shot)
        os.makedirs(os.path.dirname(args.docs_shot), exist_ok=True)
    for old in os.listdir(args.artefacts):
        if old.endswith(".png"):
            os.remove(os.path.join(args.artefacts, old))
    profile = tempfile.mkdtemp(prefix="qb-browser-")
    env = dict(os.environ, QB_PROFILE=profile)
    env.pop("QB_CONNECT_TO", None)  # the profile's own settings say where the service is
    sandbox = Sandbox(args.sandbox, args.sandbox_data, os.path.join(profile, "service")) if args.sandbox else None
    program = None
    driver = None
    status = 1
    try:
        if sandbox:
            os.makedirs(sandbox.folder)
            sandbox.start()
            with open(os.path.join(profile, "platform.conf"), "w") as conf:
                conf.write(sandbox.platform_settings())
        for library in args.register:
            registered = subprocess.run([args.program, "--register", "--library", library], env=env,
                                        capture_output=True, text=True)
            assert registered.returncode == 0, "registering %s failed: %s" % (library, registered.stderr)
        program = subprocess.Popen([args.program] + args.arg, env=env, stdout=subprocess.PIPE, text=True, bufsize=1)
        output = Output(program)
        first = output.line(30)
        match = re.match(r"web display: (http://127\.0\.0\.1:\d+/\w+/)$", first)
        assert match, "the program did not print the display's address first: %r" % first
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1280,900",
                     "--disable-dev-shm-usage", "--user-data-dir=" + os.path.join(profile, "chromium")):
            options.add_argument(flag)
        for flag in sandbox.browser_flags() if sandbox else []:
            options.add_argument(flag)
        driver = webdriver.Chrome(service=Service(DRIVER), options=options)
        driver.get(match.group(1))
        SCENARIOS[args.scenario](Page(driver, args.artefacts, sandbox, args.examples, args.docs_shot), output)
        print("browser test: the %s scenario held; screenshots in %s" % (args.scenario, args.artefacts))
        status = 0
    except Exception as failure:  # the failure and what the page showed go to the log
        print("browser test failed: %s" % failure.__class__.__name__, file=sys.stderr)
        traceback.print_exc()
        if driver:
            driver.save_screenshot(os.path.join(args.artefacts, "failure.png"))
        status = 1
    finally:
        if driver:
            driver.quit()
        if program:
            program.send_signal(signal.SIGTERM)
            try:
                if program.wait(15) != 0 and status == 0:
                    print("the program ended with %d" % program.returncode, file=sys.stderr)
                    status = 1
            except subprocess.TimeoutExpired:
                program.kill()
                program.wait()
                status = 1
        if sandbox:
            sandbox.stop()
            if status != 0 and os.path.exists(os.path.join(sandbox.folder, "sandbox.log")):
                shutil.copy(os.path.join(sandbox.folder, "sandbox.log"), args.artefacts)
        shutil.rmtree(profile, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
