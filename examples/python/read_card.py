# read_card.py - one card read through "idcard serve", Python 3.8 or newer,
# standard library only:  python3 read_card.py  (python read_card.py on Windows)
#
# The service's address is IDCARD_SERVE (default http://127.0.0.1:17600). The
# token is IDCARD_TOKEN, else the token file the service made for this user:
# %LOCALAPPDATA%\recogn\idcard-serve.token on Windows, and on Linux, with the
# service under Wine, that file inside the Wine prefix (WINEPREFIX, default
# ~/.wine).
import getpass
import json
import os
import sys
import urllib.error
import urllib.request


def token_file():
    if os.name == "nt":
        return os.path.join(os.environ.get("LOCALAPPDATA", ""), "recogn", "idcard-serve.token")
    prefix = os.environ.get("WINEPREFIX") or os.path.expanduser("~/.wine")
    return os.path.join(prefix, "drive_c", "users", getpass.getuser(), "AppData", "Local", "recogn",
                        "idcard-serve.token")


def holder(card):
    # Resident cards and permits have "name"; foreign cards a Chinese name
    # (often empty) and the English one.
    return card.get("name") or card.get("chinese_name") or card.get("english_name", "")


service = os.environ.get("IDCARD_SERVE", "http://127.0.0.1:17600")
token = os.environ.get("IDCARD_TOKEN")
if not token:
    try:
        with open(token_file()) as file:
            token = file.read().strip()
    except OSError:
        sys.exit("no token: set IDCARD_TOKEN, or start idcard serve once as this user (it makes "
                 + token_file() + ")")

request = urllib.request.Request(service + "/v1/read", method="POST",
                                 headers={"Authorization": "Bearer " + token})
try:
    with urllib.request.urlopen(request, timeout=30) as response:
        answer = json.load(response)
except urllib.error.HTTPError as error:
    sys.exit("refused: " + json.load(error)["error"]["code"])
except urllib.error.URLError as error:
    sys.exit("idcard serve does not answer at " + service + ": " + str(error.reason))

card = answer["card"]
print(card["kind"], holder(card))
print("photo:", len(answer["photo"] or ""), "characters of PNG data URL")
