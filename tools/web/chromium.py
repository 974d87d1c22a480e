"""Debian's Chromium, headless, driven through Debian's Selenium: how the page's tests, the
GIF recorder (make run-web) and the browser bench start a browser. Each gets a profile folder of
its own, so that no state passes from one browser to the next, and its viewport is set through
the DevTools protocol."""
from selenium import webdriver
from selenium.webdriver.chrome.service import Service

CHROMIUM = '/usr/bin/chromium'
CHROMEDRIVER = '/usr/bin/chromedriver'


def start(profile, console=False):
    """A headless Chromium whose profile is the folder `profile`; with `console`, the page's
    console messages are kept for driver.get_log('browser')."""
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    # No sandbox (it needs namespaces a container may not give), no shared-memory folder (a
    # container's /dev/shm is small), and nothing fetched or updated in the background.
    for flag in ('--headless=new', '--no-sandbox', '--disable-dev-shm-usage', '--no-first-run',
                 '--disable-background-networking', '--disable-component-update',
                 '--user-data-dir=' + profile):
        options.add_argument(flag)
    if console:
        options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
    return webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)


def set_viewport(driver, width, height, ratio):
    """The page's viewport in CSS pixels and its devicePixelRatio."""
    driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                           {'width': width, 'height': height, 'deviceScaleFactor': ratio, 'mobile': False})
