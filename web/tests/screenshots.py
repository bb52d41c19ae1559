#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Photographs the page in headless Chromium, as a desktop window and as a
phone (360 × 640), each also with a menu open, to look at.
   screenshots.py PAGE.html OUT_DIR"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.argv += [""] * (3 - len(sys.argv))
import page_test  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

page_test.PAGE = os.path.abspath(sys.argv[1])
out = sys.argv[2]
os.makedirs(out, exist_ok=True)
for name, size, mobile, menu in [("desktop", (1000, 600), False, "特殊文字"), ("phone", (360, 640), True, "文字の色")]:
    driver = page_test.start_browser(*size, mobile=mobile)
    driver.save_screenshot(os.path.join(out, f"{name}.png"))
    driver.find_element(By.XPATH, f"//div[@class='menu']/button[text()='{menu}']").click()
    driver.save_screenshot(os.path.join(out, f"{name}-menu.png"))
    driver.quit()
