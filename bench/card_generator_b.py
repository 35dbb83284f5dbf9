#!/usr/bin/env python3
"""Independent generator of synthetic Japanese business-card scans with truth JSON.

usage: card_generator_b.py --seed N --count K --out DIR [--look clean|scan]
writes DIR/b-<seed>-<i>.jpg and DIR/b-<seed>-<i>.json; output depends only on seed, i and look
(and on which fonts are installed: any missing family is skipped).

--look clean: the card alone, as it comes off the renderer with a light blur and noise.
--look scan:  the same card as a small sheet-fed card scanner stores it: on the scanner's dark
              background with uneven margins, skewed by up to 2 degrees, lamp fall-off and streaks,
              300 or 400 dpi, JPEG quality 80-92; 3 cards in every 20 are fed turned by 90, 180 or 270.

truth: {"fields": {"1": name, ...}, "layout": "horizontal"|"vertical"|"english", "kind": layout or "turned"}
and with --look scan also "turn": how far the card is turned clockwise in the image (0, 90, 180, 270).
Field values are the text as printed, without the label in front of it ("TEL", "〒", "E-mail:" ...).
"""
import argparse, bisect, json, os, random, re, subprocess, sys
try:
    import numpy as np
    from PIL import Image, ImageDraw, ImageFont, ImageFilter, ImageChops
except ImportError:  # an interpreter without Pillow (e.g. pyenv): retry with the system one
    if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise

W, H = 1433, 866  # 91 x 55 mm at 400 dpi

def table(text, n):
    """Parse 'a|b|c; a|b|c; ...' into tuples of n fields."""
    rows = [tuple(x.strip() for x in r.split("|")) for r in text.split(";") if r.strip()]
    assert all(len(r) == n for r in rows)
    return rows


FAMILY = table("""佐藤|サトウ|Sato; 鈴木|スズキ|Suzuki; 高橋|タカハシ|Takahashi; 田中|タナカ|Tanaka; 渡辺|ワタナベ|Watanabe; 伊藤|イトウ|Ito; 山本|ヤマモト|Yamamoto;
 中村|ナカムラ|Nakamura; 小林|コバヤシ|Kobayashi; 加藤|カトウ|Kato; 吉田|ヨシダ|Yoshida; 松本|マツモト|Matsumoto; 井上|イノウエ|Inoue; 木村|キムラ|Kimura;
 林|ハヤシ|Hayashi; 清水|シミズ|Shimizu; 森|モリ|Mori; 池田|イケダ|Ikeda; 橋本|ハシモト|Hashimoto; 石川|イシカワ|Ishikawa; 長谷川|ハセガワ|Hasegawa;
 村上|ムラカミ|Murakami; 近藤|コンドウ|Kondo; 坂本|サカモト|Sakamoto; 遠藤|エンドウ|Endo; 青木|アオキ|Aoki; 藤原|フジワラ|Fujiwara; 小川|オガワ|Ogawa; 岡本|オカモト|Okamoto;
 三浦|ミウラ|Miura; 西村|ニシムラ|Nishimura; 菅野|カンノ|Kanno""", 3)
GIVEN = table("""健太|ケンタ|Kenta; 大輔|ダイスケ|Daisuke; 翔太|ショウタ|Shota; 直樹|ナオキ|Naoki; 誠|マコト|Makoto; 浩二|コウジ|Koji; 隆|タカシ|Takashi;
 達也|タツヤ|Tatsuya; 美咲|ミサキ|Misaki; 陽子|ヨウコ|Yoko; 恵|メグミ|Megumi; 由美|ユミ|Yumi; 真理子|マリコ|Mariko; 彩|アヤ|Aya; 智子|トモコ|Tomoko; 拓海|タクミ|Takumi;
 亮|リョウ|Ryo; 聡|サトシ|Satoshi; 和也|カズヤ|Kazuya; 麻衣|マイ|Mai; 千尋|チヒロ|Chihiro; 康弘|ヤスヒロ|Yasuhiro; 修|オサム|Osamu; 奈々|ナナ|Nana""", 3)
COMPANY = table("""東邦精機|トウホウセイキ|Toho Seiki|toho-seiki; みなと物流|ミナトブツリュウ|Minato Logistics|minato-logi;
 アオバ電子|アオバデンシ|Aoba Electronics|aoba-denshi; 北斗設計|ホクトセッケイ|Hokuto Design|hokuto-sekkei; さくら食品|サクラショクヒン|Sakura Foods|sakura-foods;
 光栄システム|コウエイシステム|Koei Systems|koei-sys; 大和建工|ヤマトケンコウ|Yamato Kenko|yamato-kenko;
 山桜印刷|ヤマザクラインサツ|Yamazakura Printing|yamazakura-p; ミドリ薬品|ミドリヤクヒン|Midori Pharma|midori-yakuhin;
 富士見商事|フジミショウジ|Fujimi Trading|fujimi-shoji; クレスト工業|クレストコウギョウ|Crest Industries|crest-kogyo;
 青葉不動産|アオバフドウサン|Aoba Realty|aoba-realty; 日進テクノ|ニッシンテクノ|Nisshin Techno|nisshin-techno;
 星野会計|ホシノカイケイ|Hoshino Accounting|hoshino-kaikei; ルミナ化成|ルミナカセイ|Lumina Chemical|lumina-kasei;
 丸和運輸|マルワウンユ|Maruwa Transport|maruwa-unyu; 瀬戸内マリン|セトウチマリン|Setouchi Marine|setouchi-marine;
 ひかり通信|ヒカリツウシン|Hikari Telecom|hikari-tc""", 4)
FORMS = table("株式会社|Co., Ltd.; 株式会社|Inc.; 株式会社|Corporation; 有限会社|Ltd.; 合同会社|LLC", 2)
DEPTS = table("""営業部|Sales Dept.; 第二営業部 営業課|Sales Section 2; 技術開発部|R&D Division; 総務部 人事課|Human Resources;
 経営企画室|Corporate Planning Office; 製造本部 品質保証課|Quality Assurance; マーケティング部|Marketing Dept.; 情報システム部|IT Dept.;
 カスタマーサポート部|Customer Support; 設計部 第一設計課|Design Section 1; 海外事業部|International Business Division""", 2)
TITLES = table("""部長|General Manager; 課長|Manager; 主任|Senior Staff; 係長|Assistant Manager; 代表取締役社長|President & CEO; 取締役|Director;
 マネージャー|Sales Manager; チームリーダー|Team Leader; 専務取締役|Senior Managing Director; 主任研究員|Senior Researcher""", 2)
# prefecture+ward | English | area code | first two postal digits | towns (kanji/English pairs)
CITIES = [(a, b, c, p, [tuple(t.split("/")) for t in towns.split(",")]) for a, b, c, p, towns in table("""
 東京都千代田区|Chiyoda-ku, Tokyo|03|10|神田錦町/Kanda-Nishikicho,内神田/Uchikanda;
 東京都港区|Minato-ku, Tokyo|03|10|芝浦/Shibaura,赤坂/Akasaka,新橋/Shimbashi; 大阪府大阪市北区|Kita-ku, Osaka|06|53|梅田/Umeda,天満/Temma;
 愛知県名古屋市中区|Naka-ku, Nagoya|052|46|栄/Sakae,錦/Nishiki; 神奈川県横浜市西区|Nishi-ku, Yokohama|045|22|みなとみらい/Minatomirai,高島/Takashima;
 福岡県福岡市博多区|Hakata-ku, Fukuoka|092|81|博多駅前/Hakata-ekimae,祇園町/Gion-machi;
 北海道札幌市中央区|Chuo-ku, Sapporo|011|06|大通西/Odori-nishi,南一条西/Minami-ichijo-nishi;
 宮城県仙台市青葉区|Aoba-ku, Sendai|022|98|一番町/Ichibancho,本町/Honcho; 広島県広島市中区|Naka-ku, Hiroshima|082|73|紙屋町/Kamiyacho,大手町/Otemachi;
 埼玉県さいたま市大宮区|Omiya-ku, Saitama|048|33|桜木町/Sakuragicho; 静岡県浜松市中区|Naka-ku, Hamamatsu|053|43|板屋町/Itayamachi""", 5)]
BUILDINGS = table("""錦町ビル|Nishikicho Bldg.; 第2松岡ビル|Matsuoka Bldg. No.2; グランフロント|Grand Front; 青葉スクエア|Aoba Square;
 サンライズタワー|Sunrise Tower; 丸福ビル|Marufuku Bldg.; 中央第一ビル|Chuo Daiichi Bldg.""", 2)
MEMOS = ["一級建築士", "宅地建物取引士", "中小企業診断士", "ISO 9001 認証取得", "創業1952年", "営業時間 9:00-18:00", "定休日 土日祝"]
MEMOS_EN = ["Certified Public Accountant", "ISO 14001 Certified", "Since 1978", "Open Mon-Fri 9:00-18:00"]

BRAND = [(0, 82, 155), (200, 30, 45), (0, 128, 90), (230, 120, 0), (90, 50, 140), (0, 150, 190), (70, 70, 70),
         (150, 110, 40), (20, 40, 90), (180, 40, 110)]
PALE = [(246, 240, 226), (236, 236, 234), (232, 240, 248), (250, 236, 236), (236, 245, 234), (250, 246, 222), (242, 238, 248)]
DARK = [(28, 32, 48), (24, 24, 24), (12, 52, 92), (62, 22, 32)]
ROT = set("ー－-～〜（）()「」[]—―…：")  # glyphs that turn 90 degrees in vertical columns
KNUM = "〇一二三四五六七八九"

# ---------- fonts: every installed Japanese and Latin face, grouped by maker, family and weight ----------
JA_MAKER = re.compile(r"IPAex|IPA|BIZ|Noto|Takao|VL|Motoya|Sawarabi|Ume|M PLUS")
SKIP = re.compile(r"Mono|Code|Droid|Math|Symbol|D050000L|Z003|Italic|Oblique|Hairline|Thin")
CHARSET = {}  # face -> (range starts, range ends) of the code points it has glyphs for (at first fontconfig's text)

def fc_faces(pattern):
    fmt = "%{file}|%{index}|%{family[0]}|%{style[0]}|%{weight}|%{charset}\n"
    try:
        out = subprocess.run(["fc-list", pattern, "-f", fmt], capture_output=True, text=True).stdout
    except OSError:
        out = ""
    rows, seen = [], set()
    for ln in sorted(set(out.splitlines())):
        f, idx, fam, style, wt, cs = (ln.split("|") + [""] * 6)[:6]
        if not f.endswith((".ttf", ".otf", ".ttc")) or not idx.isdigit() or not wt.isdigit() or SKIP.search(fam + " " + style):
            continue
        if "CJK" in fam and "JP" not in fam or (os.path.realpath(f), idx) in seen:  # other regions' CJK faces; aliases
            continue
        seen.add((os.path.realpath(f), idx))
        try:  # a few faces carry hinting code that FreeType rejects
            (f, int(idx)) in CHARSET or ImageFont.truetype(f, 40, index=int(idx)).getbbox("Aa1あ")
        except OSError:
            continue
        CHARSET[(f, int(idx))] = cs  # parsed when first needed
        rows.append(((f, int(idx)), fam, int(wt)))
    return rows

def find_fonts():
    """pool[lang][class][maker][family] = [(weight, face)]; lang ja (class goth/minc/maru) or latin (sans/serif)."""
    ja, en = fc_faces(":lang=ja"), fc_faces(":lang=en")
    jaf = {r[0] for r in ja}
    ja += [r for r in en if r[0] not in jaf and JA_MAKER.match(r[1])]  # Japanese faces short of a few kanji
    jaf = {r[0] for r in ja}
    pool = {"ja": {}, "latin": {}}
    for lang, rows in (("ja", ja), ("latin", [r for r in en if r[0] not in jaf])):
        for face, fam, wt in rows:
            if lang == "ja":
                cls = "minc" if re.search("Mincho|Serif|Cedar", fam) else ("maru" if "Maru" in fam else "goth")
                m = JA_MAKER.match(fam)
                maker = m.group(0) if m else fam
            else:
                cls, maker = ("serif" if re.search("Serif|Roman|C059|P052|Bookman", fam) else "sans"), fam.split()[0]
            pool[lang].setdefault(cls, {}).setdefault(maker, {}).setdefault(fam, []).append((wt, face))
    if not pool["ja"]:
        sys.exit("card_generator_b: no Japanese font found by fc-list (install fonts-ipafont-gothic or fonts-noto-cjk)")
    return pool


POOL = find_fonts()
# faces that stand in for one that lacks a glyph (symbols such as ✉, full-width marks in a Latin face)
FALLBACK = sorted(CHARSET, key=lambda f: (not f[0].endswith("DejaVuSans.ttf"), "NotoSansCJK-Regular" not in f[0],
                                          not f[0].endswith("ipag.ttf"), f))
_FC, _COV, _OK = {}, {}, {}

def has(face, text):
    if isinstance(CHARSET.get(face), str):
        starts, ends = [], []
        for tok in CHARSET[face].split():
            a, _, b = tok.partition("-")
            starts.append(int(a, 16)); ends.append(int(b or a, 16))
        CHARSET[face] = (starts, ends)
    st, en = CHARSET.get(face, ((), ()))
    for c in set(text):
        o = ord(c)
        k = bisect.bisect_right(st, o) - 1
        if o > 32 and (k < 0 or o > en[k]):
            return False
    return True

def cover(face, text):
    """face itself when it has every glyph of text, else the first fallback face that has them."""
    key = (face, text)
    if key not in _COV:
        _COV[key] = face if has(face, text) else next((f for f in FALLBACK if has(f, text)), face)
    return _COV[key]

def F(face, size):
    key = (face, max(10, int(size)))
    return _FC[key] if key in _FC else _FC.setdefault(key, ImageFont.truetype(face[0], key[1], index=face[1]))

def tf(face, text, size):
    """Font for drawing text in face, or in a fallback where face lacks a glyph or cannot render it
    (a few faces carry hinting code that FreeType rejects at some sizes)."""
    key = (cover(face, text), text, max(10, int(size)))
    if key not in _OK:
        try:
            F(key[0], size).getbbox(text)
            _OK[key] = F(key[0], size)
        except OSError:
            _OK[key] = F(next((f for f in FALLBACK if has(f, text)), FALLBACK[0]), size)
    return _OK[key]

def family(rng, lang, cls):
    """One installed family of the class (a maker first, so makers with many families are not favoured)."""
    byc = POOL[lang] or POOL["ja"]
    makers = byc.get(cls) or byc[sorted(byc)[0]]
    fams = makers[rng.choice(sorted(makers))]
    return sorted(fams[rng.choice(sorted(fams))])

def weight(rng, faces, role):
    lo, hi = (45, 100) if role == "body" else (80, 210)  # body: light to medium; headings: regular to black
    ok = [f for w, f in faces if lo <= w <= hi] or [min(faces, key=lambda x: abs(x[0] - 80))[1]]
    return rng.choice(ok)

def weighted(rng, pairs):
    r = rng.uniform(0, sum(w for _, w in pairs))
    for v, w in pairs:
        r -= w
        if r <= 0:
            return v
    return pairs[-1][0]

# ---------- content ----------
def kanji_num(n):
    if n < 10:
        return KNUM[n]
    return ("" if n < 20 else KNUM[n // 10]) + "十" + (KNUM[n % 10] if n % 10 else "")

def phone_groups(rng, area):  # 03 1234 5678 / 052 123 4567
    mid = "%04d" % rng.randint(1000, 9999) if len(area) == 2 else "%03d" % rng.randint(200, 999)
    return [area, mid, "%04d" % rng.randint(0, 9999)]

PHONE_STYLES = {"horizontal": [("hy", 62), ("dot", 8), ("par", 6), ("parmid", 8), ("sp", 4), ("intl", 8), ("intl0", 4)],
                "vertical": [("hy", 75), ("parmid", 15), ("dot", 10)],
                "english": [("hy", 20), ("intl", 35), ("intlsp", 15), ("intl0", 12), ("dot", 8), ("par", 10)]}

def phone_fmt(g, style):
    a, m, l = g
    return {"dot": "%s.%s.%s" % (a, m, l), "par": "(%s) %s-%s" % (a, m, l), "parmid": "%s(%s)%s" % (a, m, l),
            "sp": "%s %s %s" % (a, m, l), "intl": "+81-%s-%s-%s" % (a[1:], m, l), "intlsp": "+81 %s %s %s" % (a[1:], m, l),
            "intl0": "+81 (0)%s-%s-%s" % (a[1:], m, l)}.get(style, "%s-%s-%s" % (a, m, l))

def make_data(rng, layout):
    """Pick the content of one card: dict of field number -> text as printed, and the parts it was made of."""
    en = layout == "english"
    fam, giv, co, form = rng.choice(FAMILY), rng.choice(GIVEN), rng.choice(COMPANY), rng.choice(FORMS)
    city = rng.choice(CITIES); town = rng.choice(city[4])
    c, b, g = rng.randint(1, 9), rng.randint(1, 30), rng.randint(1, 25)
    dep, tit = rng.choice(DEPTS), rng.choice(TITLES)
    d = {}
    if en:
        r = rng.random()
        d[1] = "%s %s" % (giv[2], fam[2]) if r < 0.6 else ("%s %s" % (giv[2], fam[2].upper()) if r < 0.8 else
                                                           ("%s %s" % (giv[2], fam[2])).upper())
        d[3] = "%s %s" % (co[2], form[1])
        d[8] = "%d-%d-%d %s, %s" % (c, b, g, town[1], city[1])
        bl = rng.choice(BUILDINGS)[1]
        d[9] = "%s %dF" % (bl, rng.randint(2, 15)) if rng.random() < 0.5 else "%dF, %s" % (rng.randint(2, 15), bl)
        d[15] = rng.choice(MEMOS_EN)
    else:
        d[1] = fam[0] + rng.choice([" ", "", " "]) + giv[0]
        d[2] = fam[1] + " " + giv[1]
        sp = " " if rng.random() < 0.3 else ""
        d[3] = form[0] + sp + co[0] if rng.random() < 0.6 else co[0] + sp + form[0]
        d[4] = co[1]
        st = rng.randrange(4 if layout == "vertical" else 3)
        num = ["%d-%d-%d" % (c, b, g), "%d丁目%d-%d" % (c, b, g), "%d丁目%d番%d号" % (c, b, g),
               "%s丁目%s番%s号" % (kanji_num(c), kanji_num(b), kanji_num(g))][st]
        d[8] = city[0] + town[0] + num
        fl = rng.randint(2, 15)
        d[9] = rng.choice(BUILDINGS)[0] + rng.choice(["", " "]) + rng.choice(["%dF" % fl, "%d階" % fl])
        d[15] = rng.choice(MEMOS)
    d[5], d[6] = dep[en], tit[en]
    d[7] = "%s%d-%04d" % (city[3], rng.randint(0, 9), rng.randint(0, 9999))
    style = weighted(rng, PHONE_STYLES[layout])  # one way of writing numbers for the whole card
    tg = phone_groups(rng, city[2])
    fg = tg[:2] + [tg[2][:-1] + str((int(tg[2][-1]) + 1) % 10)] if rng.random() < 0.6 else phone_groups(rng, city[2])
    mg = [rng.choice(["090", "080", "070"]), "%04d" % rng.randint(1000, 9999), "%04d" % rng.randint(0, 9999)]
    d[10], d[11], d[12] = (phone_fmt(x, style) for x in (tg, fg, mg))
    dom = co[3] + rng.choice([".co.jp", ".co.jp", ".jp", ".com"])
    user = rng.choice(["%s.%s", "%.1s.%s", "%.1s%s", "%s-%s", "%s_%s"]) % (giv[2].lower(), fam[2].lower())
    d[13] = (user if rng.random() < 0.92 else rng.choice(["info", "sales", "contact"])) + "@" + dom
    d[14] = rng.choice(["www.", "https://www.", "http://", "https://"]) + dom + rng.choice(["", "/"])
    keep = {1: 1, 2: 0.45, 3: 0.95, 4: 0.3, 5: 0.7, 6: 0.75, 7: 0.8, 8: 0.92, 9: 0.55, 10: 0.92, 11: 0.5, 12: 0.5,
            13: 0.85, 14: 0.55, 15: 0.2}
    d = {k: v for k, v in d.items() if rng.random() < keep[k]}
    for need, deps in ((3, (4,)), (8, (7, 9))):  # no reading without its company, no postal code without address
        if need not in d:
            [d.pop(k, None) for k in deps]
    info = {"fam": fam, "giv": giv, "co": co, "form": form, "dep": dep, "tit": tit,
            "telfax": 10 in d and 11 in d and rng.random() < 0.1}  # one number printed as "TEL/FAX"
    if info["telfax"]:
        d[11] = d[10]
    return d, info

# label sets for tel, fax, mobile, e-mail, web; a card mostly keeps to one set
SCHEMES = [("T", "F", "M", "E", "W"), ("TEL", "FAX", "MOBILE", "E-MAIL", "URL"), ("Tel", "Fax", "Mobile", "E-mail", "Web"),
           ("Phone", "Fax", "Mobile", "Email", "Website"), ("P", "F", "M", "E", "W"), ("Tel", "Fax", "Cell", "Mail", "HP"),
           ("TEL", "FAX", "Mob", "e-mail", "URL")]
SCHEMES_JA = [("TEL", "FAX", "携帯", "E-mail", "URL"), ("電話", "ＦＡＸ", "携帯電話", "メール", "ホームページ"),
              ("ＴＥＬ", "ＦＡＸ", "携帯", "Ｅ-mail", "ＵＲＬ"), ("直通", "FAX", "携帯", "Mail", "HP"), ("代表", "FAX", "携帯", "E-mail", "URL")]

ABBREV = {"T", "F", "M", "E", "W", "P", "Tel", "Fax", "Mob", "TEL", "FAX"}  # words that take a full stop

def labels(rng, en, vertical, telfax):
    schemes = SCHEMES + ([] if en else SCHEMES_JA * 2)
    base = rng.choice(schemes)
    labs = [rng.choice(schemes)[k] if rng.random() < 0.2 else base[k] for k in range(5)]
    sep = rng.choice([" ", " ", ": ", ". ", "  "] + ([] if en else ["：", "　"]))
    out = [l + (sep if sep != ". " or l in ABBREV else ": " if l.isascii() else " ") for l in labs]
    if telfax:
        out[0] = labs[0] + rng.choice(["/", "・", " / "]) + labs[1] + (sep if sep.strip() else " ")
    if not vertical and rng.random() < 0.08:  # pictograms instead of words
        out[0], out[3] = "☎ ", "✉ "
    for k in (3, 4):  # addresses of mail and web often stand alone
        if rng.random() < 0.3:
            out[k] = ""
    return out

def colours(rng, layout):
    """paper, ink and brand colour: mostly white card stock, also tinted, kraft and dark cards."""
    r, brand = rng.random(), rng.choice(BRAND)
    jit = lambda c, k: tuple(max(0, min(255, v + rng.randint(-k, k))) for v in c)
    if r < 0.95 or layout == "vertical":
        if r < 0.62 or r >= 0.95:
            base = rng.randint(238, 252)  # white, slightly tinted
            paper = (min(255, base + rng.randint(0, 4)), base, max(0, base - rng.randint(0, 10)))
        else:
            paper = jit(rng.choice(PALE), 5) if r < 0.9 else jit((206, 182, 148), 10)  # pale colours, kraft
        ink = weighted(rng, [((20, 20, 20), 30), ((35, 35, 40), 15), ((10, 10, 10), 15), ((25, 30, 60), 12),
                             ((60, 60, 60), 10), ((55, 40, 30), 8), ((20, 55, 40), 5), (None, 5)])
        ink = ink or tuple(v * 2 // 3 for v in brand)  # everything in a dark shade of the brand colour
    else:  # dark card stock with light print
        paper, ink = jit(rng.choice(DARK), 4), rng.choice([(240, 240, 235), (230, 230, 230), (222, 198, 128)])
        brand = tuple((v + 255) // 2 for v in brand)
    return paper, ink, brand

# ---------- horizontal cards: lines of segments (text, font face, size px, colour) ----------
LOGO, RUBY, GAP, BOX = "\x00logo", "\x00ruby", "\x00gap", "\x01"  # special segments; BOX + label: label in a filled box
NSHAPES = 9

def seg_w(s):
    t = s[0]
    if t == LOGO:
        return s[2] * 1.3
    if t == GAP:
        return 0
    if t == RUBY:  # family name, gap, given name
        return tf(s[1], s[3][1], s[2]).getlength(s[3][1]) + s[2] * 0.4 + tf(s[1], s[3][2], s[2]).getlength(s[3][2])
    if t.startswith(BOX):
        return tf(s[1], t[1:], s[2] * 0.8).getlength(t[1:]) + s[2] * 0.6  # box and the gap after it
    return tf(s[1], t, s[2]).getlength(t)

def line_w(line):
    return sum(seg_w(s) for s in line)

def scale(lines, k):
    return [[(t, f, sz * k, col) for (t, f, sz, col) in ln] for ln in lines]

def fit_width(lines, avail):
    return [scale([ln], min(1.0, avail / max(1, line_w(ln))))[0] for ln in lines]

def block_h(lines, lead):
    return sum(max(s[2] for s in ln) * lead for ln in lines)

def draw_logo(img, dr, x, y, sz, col, shape, letter, lcol):
    sz = int(sz)  # shapes: disc, rounded square, triangle, diamond, two rings, bars, seal ring, swoosh, tiles
    w3 = max(3, sz // 10)
    if shape == 0: dr.ellipse([x, y, x + sz, y + sz], fill=col)
    elif shape == 1: dr.rounded_rectangle([x, y, x + sz, y + sz], radius=sz // 5, fill=col)
    elif shape == 2: dr.polygon([(x + sz / 2, y), (x + sz, y + sz), (x, y + sz)], fill=col)
    elif shape == 3: dr.polygon([(x + sz / 2, y), (x + sz, y + sz / 2), (x + sz / 2, y + sz), (x, y + sz / 2)], fill=col)
    elif shape == 4:
        dr.ellipse([x, y + sz * 0.2, x + sz * 0.65, y + sz * 0.85], fill=col)
        dr.ellipse([x + sz * 0.35, y + sz * 0.15, x + sz, y + sz * 0.8], outline=col, width=w3)
    elif shape == 5:
        for k in range(3):
            dr.rectangle([x + sz * 0.12 * k, y + sz * (0.08 + 0.31 * k), x + sz, y + sz * (0.3 + 0.31 * k)], fill=col)
    elif shape == 6:
        dr.ellipse([x, y, x + sz, y + sz], outline=col, width=w3)
    elif shape == 7:
        dr.arc([x, y + sz * 0.1, x + sz, y + sz * 0.9], 150, 390, fill=col, width=max(4, sz // 7))
        dr.ellipse([x + sz * 0.62, y, x + sz * 0.92, y + sz * 0.3], fill=col)
    else:
        for k in range(4):
            xx, yy = x + (k % 2) * sz * 0.53, y + (k // 2) * sz * 0.53
            dr.rectangle([xx, yy, xx + sz * 0.47, yy + sz * 0.47], fill=col if k != 1 else tuple((v + 255) // 2 for v in col))
    if letter and shape in (0, 1, 6):
        dr.text((x + sz / 2, y + sz / 2), letter, font=tf(FALLBACK[0], letter, sz * (0.55 if shape == 6 else 0.6)),
                fill=col if shape == 6 else lcol, anchor="mm")

def draw_ruby(dr, x, base, s):
    """Name with its kana reading set small and centred over the family and the given name."""
    col, parts, rface, k = s[3][0], ((s[3][1], s[3][3]), (s[3][2], s[3][4])), s[3][5], s[3][6]
    for part, reading in parts:
        f = tf(s[1], part, s[2])
        pw = f.getlength(part)
        dr.text((x, base), part, font=f, fill=col, anchor="ls")
        dr.text((x + pw / 2, base - s[2] * 0.95), reading, font=tf(rface, reading, s[2] * k), fill=col, anchor="ms")
        x += pw + s[2] * 0.4

def place_block(img, dr, lines, x0, x1, y, align, lead):
    for ln in lines:
        w, ms = line_w(ln), max(s[2] for s in ln)
        x = x0 if align == "l" else (x1 - w if align == "r" else (x0 + x1 - w) / 2)
        base = y + ms * (0.86 + (lead - 1) / 2)
        for s in ln:
            t = s[0]
            if t == LOGO:
                draw_logo(img, dr, x, base - s[2] * 0.86, s[2], *s[3])
            elif t == RUBY:
                draw_ruby(dr, x, base, s)
            elif t.startswith(BOX):
                bs, (fill, tcol) = s[2] * 0.8, s[3]
                dr.rounded_rectangle([x, base - bs * 0.98, x + seg_w(s) - s[2] * 0.3, base + bs * 0.22], radius=bs * 0.18, fill=fill)
                dr.text((x + bs * 0.15, base - bs * 0.06), t[1:], font=tf(s[1], t[1:], bs), fill=tcol, anchor="ls")
            elif t != GAP:
                dr.text((x, base), t, font=tf(s[1], t, s[2]), fill=s[3], anchor="ls")
            x += seg_w(s)
        y += ms * lead

def horizontal(rng, d, info, en, paper, ink, brand):
    img = Image.new("RGB", (W, H), paper); dr = ImageDraw.Draw(img)
    lang, classes = ("latin", ["sans", "serif"]) if en else ("ja", ["goth", "minc", "maru"])
    cls = rng.choice(["sans", "sans", "serif"]) if en else weighted(rng, [("goth", 52), ("minc", 33), ("maru", 15)])
    faces = family(rng, lang, cls)
    body = weight(rng, faces, "body")
    head = weight(rng, faces if rng.random() < 0.6 else family(rng, lang, rng.choice(classes)), "head")
    latin = family(rng, "latin", rng.choice(["sans", "sans", "serif"]))  # for English lines and Latin-set numbers
    lat_body, lat_head = weight(rng, latin, "body"), weight(rng, latin, "head")
    num = body if en or rng.random() < 0.65 else lat_body
    csz, nsz, tsz, rsz = rng.uniform(46, 66), rng.uniform(80, 120) * (0.85 if en else 1), rng.uniform(33, 42), rng.uniform(24, 30)
    ccol, lab_col = (brand if rng.random() < 0.4 else ink), (brand if rng.random() < 0.3 else ink)
    tel, fax, mob, mail, url = labels(rng, en, False, info["telfax"])
    lab_style = weighted(rng, [("plain", 75), ("box", 12), ("bold", 13)])
    lab_face = weight(rng, faces, "head") if lab_style == "bold" else num
    bilingual = not en and rng.random() < 0.18  # Japanese card with English lines under the Japanese ones
    side = rng.random() < 0.12  # logo and company in a panel on the left, person and contacts on the right
    shape = rng.randrange(NSHAPES)
    initial = info["co"][2][0]
    letter = ((initial if en else info["co"][0][0]) if shape == 6 else
              (initial if shape in (0, 1) and rng.random() < 0.5 else ""))
    logo = lambda sz: (LOGO, body, sz, (brand, shape, letter, paper))
    top, mid, bot_a, bot_b = [], [], [], []
    if 4 in d:
        top.append([(d[4], body, rsz, ink)])
    if rng.random() < 0.1:  # a Latin word mark of the brand
        top.append([(info["co"][2].split()[0].upper(), lat_head, csz * 1.15, brand)])
    if 3 in d:
        ln = [(d[3], head, csz, ccol)]
        if rng.random() < 0.4 and not side:
            ln.insert(0, logo(csz * 1.3))
        top.append(ln)
        if bilingual and rng.random() < 0.7:
            top.append([("%s %s" % (info["co"][2], info["form"][1]), lat_body, rsz * 1.1, ccol)])
    elif rng.random() < 0.3:
        top.append([logo(csz * 1.3)])
    if side and not any(s[0] == LOGO for ln in top for s in ln):
        top.insert(0, [logo(csz * 1.8)])
    if 5 in d and 6 in d and rng.random() < 0.4:
        mid.append([(d[5] + rng.choice(["  ", " / "] + ([] if en else ["　"])) + d[6], body, tsz, ink)])
    else:
        mid += [[(d[k], body, tsz, ink)] for k in (5, 6) if k in d]
    if bilingual and (5 in d or 6 in d) and rng.random() < 0.6:
        mid.append([(" / ".join(info[n][1] for n, k in (("dep", 5), ("tit", 6)) if k in d), lat_body, tsz * 0.75, ink)])
    rd = weighted(rng, [("above", 40), ("beside", 25), ("ruby", 25), ("below", 10)]) if 2 in d else None
    if rd == "ruby":
        fam, giv = info["fam"], info["giv"]
        d[1] = fam[0] + " " + giv[0]  # the reading sets the two names apart
        mid.append([(GAP, body, rsz, ink)])
        mid.append([(RUBY, head, nsz, (ink, fam[0], giv[0], fam[1], giv[1], body, rsz / nsz))])
    else:
        if rd == "above":
            mid.append([(d[2], body, rsz, ink)])
        mid.append([(d[1], head, nsz, ink)] + ([("    " + d[2], body, rsz, ink)] if rd == "beside" else []))
        if rd == "below":
            mid.append([(d[2], body, rsz, ink)])
    if bilingual and rng.random() < 0.8:
        g, f = info["giv"][2], info["fam"][2]
        mid.append([(rng.choice(["%s %s" % (g, f), "%s %s" % (f.upper(), g), "%s %s" % (g, f.upper())]), lat_body, rsz * 1.15, ink)])
    v = lambda text: (text, num, tsz * 0.92, ink)  # numbers, addresses of mail and web
    va = lambda text: (text, num if en else body, tsz * 0.92, ink)  # postal addresses

    def lab(text):
        if not text:
            return []
        word, face = text.strip().rstrip(":：.").strip(), lab_face if text.isascii() or lab_style == "bold" else body
        if lab_style == "box" and word not in ("☎", "✉"):
            return [(BOX + word, face, tsz * 0.92, (brand if lab_col == ink else lab_col, paper))]
        return [(text, face, tsz * 0.92, lab_col)]
    pc = ("" if en or rng.random() < 0.2 else rng.choice(["〒", "〒", "〒 "])) + d[7] if 7 in d else None
    addr = [d[k] for k in (8, 9) if k in d]
    if pc and addr and rng.random() < 0.5 and not en:
        addr[0] = pc + " " + addr[0]
    elif pc and en and 8 in d and rng.random() < 0.4:
        addr[0] = addr[0] + " " + pc
    elif pc:
        addr = ([pc] + addr) if not en else (addr + [pc])
    if len(addr) >= 2 and rng.random() < 0.4 and line_w([va(addr[-2] + "  " + addr[-1])]) < W * 0.8:
        addr[-2:] = [addr[-2] + "  " + addr[-1]]
    bot_a += [[va(a)] for a in addr]
    nums = [lab(l) + [v(d[k])] for k, l in ((10, tel), (11, fax), (12, mob)) if k in d and not (k == 11 and info["telfax"])]
    if len(nums) >= 2 and rng.random() < 0.5:
        nums[0:2] = [nums[0] + [va(rng.choice(["   ", "  /  ", "  |  ", "  "] + ([] if en else ["　｜　"])))] + nums[1]]
    nets = [lab(l) + [v(d[k])] for k, l in ((13, mail), (14, url)) if k in d]
    bot_b += nums + nets
    if 15 in d:
        (mid if rng.random() < 0.5 else bot_b).append([(d[15], body, tsz * 0.85, ink)])
    split = not side and rng.random() < 0.35 and bot_a and bot_b and max(line_w(ln) for ln in bot_a + bot_b) < (W - 200) * 0.47
    if not split:
        bot_a, bot_b = bot_a + bot_b, []
    if rng.random() < 0.25 and not split and not side:  # company printed at the bottom, name block at the top
        top, mid, bot_a = mid, [], top + bot_a
    aligns = rng.choice(["lll", "ccc", "rrr", "llr", "lcl", "rll", "lll", "ccl", "ccc"])
    mx, my = rng.uniform(70, 110), rng.uniform(55, 85)
    x0, x1, y0, y1 = mx, W - mx, my, H - my
    band, bw = rng.random(), rng.uniform(18, 45)
    if band < 0.33:  # coloured band along the top, the left or the bottom edge
        k = 0 if band < 0.15 else (1 if band < 0.25 else 2)
        dr.rectangle([(0, 0, W, bw), (0, 0, bw, H), (0, H - bw, W, H)][k], fill=brand)
        y0, x0, y1 = y0 + bw * (k == 0), x0 + bw * (k == 1), y1 - bw * (k == 2)
    lead, gap = rng.uniform(1.22, 1.45), 30
    if side:
        pw = (x1 - x0) * rng.uniform(0.3, 0.38)
        rx0, right, bot = x0 + pw + 50, mid, bot_a + bot_b
        for _ in range(30):
            top, right, bot = fit_width(top, pw), fit_width(right, x1 - rx0), fit_width(bot, x1 - rx0)
            if block_h(top, lead) <= y1 - y0 and block_h(right, lead) + block_h(bot, lead) + gap <= y1 - y0:
                break
            top, right, bot = [scale(b, 0.94) for b in (top, right, bot)]
        place_block(img, dr, top, x0, x0 + pw, (y0 + y1 - block_h(top, lead)) / 2, rng.choice("cl"), lead)
        if rng.random() < 0.6:
            dr.line([x0 + pw + 25, y0 + 10, x0 + pw + 25, y1 - 10], fill=brand, width=rng.randint(2, 5))
        al, hr, hb = rng.choice("lr"), block_h(right, lead), block_h(bot, lead)
        place_block(img, dr, right, rx0, x1, y0 + (y1 - y0 - hr - hb - gap) * rng.uniform(0, 0.4), al, lead)
        place_block(img, dr, bot, rx0, x1, y1 - hb, al, lead)
        return img
    ls = rng.uniform(90, 150) if rng.random() < 0.15 and not any(s[0] == LOGO for ln in top for s in ln) else 0
    tx0, tx1 = x0, x1  # a logo in the top corner keeps the top block away from it
    if ls and aligns[0] == "r":
        tx0 = x0 + ls + 30
    elif ls:
        tx1 = x1 - ls - 30
    for _ in range(30):
        aw = (x1 - x0) * (0.48 if split else 1.0)
        top, mid = fit_width(top, tx1 - tx0), fit_width(mid, x1 - x0)
        bot_a, bot_b = fit_width(bot_a, aw), fit_width(bot_b, aw)
        hb = max(block_h(bot_a, lead), block_h(bot_b, lead))
        if max(block_h(top, lead), ls) + block_h(mid, lead) + hb + 2 * gap <= y1 - y0:
            break
        top, mid, bot_a, bot_b = [scale(b, 0.94) for b in (top, mid, bot_a, bot_b)]
    ht, hm, hb = max(block_h(top, lead), ls), block_h(mid, lead), max(block_h(bot_a, lead), block_h(bot_b, lead))
    if ls:
        draw_logo(img, dr, x0 if aligns[0] == "r" else x1 - ls, y0, ls, brand, shape, letter, paper)
    place_block(img, dr, top, tx0, tx1, y0, aligns[0], lead)
    free0, free1 = y0 + ht + gap, y1 - hb - gap
    ym = max(free0, min((free0 + free1 - hm) / 2 + rng.uniform(-0.3, 0.3) * max(0, free1 - free0 - hm), free1 - hm))
    place_block(img, dr, mid, x0, x1, ym, aligns[1], lead)
    if rng.random() < 0.3 and free1 - (ym + hm) > 8:
        ry = (ym + hm + y1 - hb) / 2
        dr.line([x0, ry, x0 + (x1 - x0) * rng.choice([1, 0.4, 0.6]), ry], fill=brand, width=rng.randint(2, 6))
    if split:
        place_block(img, dr, bot_a, x0, x0 + (x1 - x0) * 0.48, y1 - block_h(bot_a, lead), "l", lead)
        place_block(img, dr, bot_b, x0 + (x1 - x0) * 0.52, x1, y1 - block_h(bot_b, lead), rng.choice("lr"), lead)
    else:
        place_block(img, dr, bot_a, x0, x1, y1 - hb, aligns[2], lead)
    return img

# ---------- vertical cards: columns drawn top to bottom, right to left ----------
def vunits(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == " " or c == "　":
            out.append(("sp", c)); i += 1
        elif ord(c) < 0x2E80 and c not in ROT:
            j = i
            while j < len(text) and ord(text[j]) < 0x2E80 and not (text[j] == " " and (j + 1 == len(text) or ord(text[j + 1]) >= 0x2E80)):
                j += 1
            out.append(("tcy" if j - i <= 2 else "rot", text[i:j])); i = j
        else:
            out.append(("rot" if c in ROT else "up", c)); i += 1
    return out

def vlen(text, face, sz):
    n = 0
    for kind, t in vunits(text):
        n += sz * 0.45 if kind == "sp" else (tf(face, t, sz).getlength(t) + sz * 0.15 if kind == "rot" else sz * 1.04)
    return n

def vdraw(img, dr, text, face, sz, col, cx, y):
    for kind, t in vunits(text):
        f = tf(face, t, sz)
        if kind == "sp":
            y += sz * 0.45
        elif kind in ("up", "tcy"):  # upright glyph, or up to two Latin characters set across the column
            ft = f if kind == "up" else tf(face, t, sz * min(1.0, sz / max(1, f.getlength(t)) * 0.95))
            dr.text((cx, y + sz * 0.52), t, font=ft, fill=col, anchor="mm"); y += sz * 1.04
        else:
            w, h = int(f.getlength(t)) + 4, int(sz * 1.3)
            tmp = Image.new("L", (w, h), 0)
            ImageDraw.Draw(tmp).text((2, h / 2), t, font=f, fill=255, anchor="lm")
            tmp = tmp.rotate(-90, expand=True)  # Latin runs and dashes lie on their side
            x, yt = int(cx - tmp.width / 2), int(y + sz * 0.05)
            img.paste(col, (x, yt, x + tmp.width, yt + tmp.height), tmp)
            y += w - 4 + sz * 0.15

def vertical(rng, d, info, paper, ink, brand):
    img = Image.new("RGB", (H, W), paper); dr = ImageDraw.Draw(img)
    faces = family(rng, "ja", weighted(rng, [("goth", 40), ("minc", 50), ("maru", 10)]))
    body = weight(rng, faces, "body")
    head = weight(rng, faces if rng.random() < 0.7 else family(rng, "ja", "minc"), "head")
    csz, nsz, tsz, rsz = rng.uniform(44, 58), rng.uniform(84, 110), rng.uniform(32, 40), rng.uniform(22, 28)
    tel, fax, mob, mail, url = labels(rng, False, True, info["telfax"])
    m, mtop = rng.uniform(55, 75), rng.uniform(60, 90)
    # columns: (text, font, size, colour, top, group); listed right to left
    cols, logo = [], rng.random() < 0.35
    ltop = mtop + (csz * 1.6 if logo else 0)
    ccol, dtop, ntop = (brand if rng.random() < 0.3 else ink), mtop + rng.uniform(0.12, 0.2) * W, mtop + rng.uniform(0.22, 0.3) * W
    for k, fnt, sz, tp, grp in ((4, body, rsz, ltop, 0), (3, head, csz, ltop, 0), (5, body, tsz, dtop, 1), (6, body, tsz, dtop, 1),
                                (2, body, rsz, ntop, 2), (1, head, nsz, ntop, 2), (15, body, tsz * 0.85, ntop, 2)):
        if k in d:  # readings sit to the right of what they read
            cols.append([d[k], fnt, sz, ccol if k == 3 else ink, tp, grp])
    pc = ("〒" if rng.random() < 0.8 else "") + d[7] if 7 in d else None
    contact = ([pc] if pc else []) + [d[k] for k in (8, 9) if k in d]
    nums = [l + d[k] for k, l in ((10, tel), (11, fax), (12, mob), (13, mail), (14, url)) if k in d and not (k == 11 and info["telfax"])]
    if 10 in d and 11 in d and not info["telfax"] and rng.random() < 0.6:
        nums[0:2] = [nums[0] + "　" + nums[1]]
    contact += nums
    drop = [k for k in (15, 4, 14, 11, 2, 5) if k in d]
    if len(cols) + len(contact) > 11 and drop:  # real vertical cards carry fewer lines: drop optional ones
        d.pop(drop[0])
        info["telfax"] = info["telfax"] and 11 in d
        return vertical(rng, d, info, paper, ink, brand)
    bottom = rng.random() < 0.5
    for t in contact:
        cols.append([t, body, tsz * 0.9, ink, mtop + (tsz * 2 if t == pc and rng.random() < 0.5 else 0), 3])
    for _ in range(30):
        for c in cols:  # shrink any column that would run off the bottom
            avail, L = W - m - c[4], vlen(c[0], c[1], c[2])
            c[2] *= min(1.0, avail / L)
        wid = sum(c[2] for c in cols) + sum(max(a[2], b[2]) * (0.7 if a[5] != b[5] else 0.4) for a, b in zip(cols, cols[1:]))
        if wid <= H - 2 * m:
            break
        for c in cols:
            c[2] *= 0.95
    extra = H - 2 * m - wid
    x = H - m
    for i, c in enumerate(cols):
        if i:
            p = cols[i - 1]
            x -= max(p[2], c[2]) * (0.7 if p[5] != c[5] else 0.4) + (extra * 0.75 if c[5] == 3 and p[5] != 3 else 0)
        cx, top = x - c[2] / 2, c[4]
        if c[5] == 3 and bottom:  # contact columns end at the bottom margin
            top = max(c[4], W - m - vlen(c[0], c[1], c[2]))
        if c[5] == 0 and logo and i == 0:
            shape = rng.randrange(NSHAPES)
            draw_logo(img, dr, cx - csz * 0.6, mtop, csz * 1.2, brand, shape, info["co"][0][0] if shape == 6 else "", paper)
        vdraw(img, dr, c[0], c[1], c[2], c[3], cx, top)
        x -= c[2]
        if i == 0 and extra > 0:
            x -= extra * 0.1
    if rng.random() < 0.3:
        dr.rectangle([H - rng.uniform(14, 30), 0, H, W], fill=brand)
    return img

# ---------- what the image file looks like ----------
def finish(img, rng, paper):
    """Clean look: skew under a degree, mild blur, sensor noise (from the card's own generator)."""
    img = img.rotate(rng.uniform(-0.9, 0.9), resample=Image.BICUBIC, fillcolor=paper)
    img = img.filter(ImageFilter.GaussianBlur(rng.uniform(0.4, 1.1)))
    sig, n = rng.uniform(2.5, 7), 160
    tile = Image.new("L", (n, n))
    tile.putdata([max(0, min(255, int(128 + rng.gauss(0, sig)))) for _ in range(n * n)])
    big = Image.new("L", img.size)
    for yy in range(0, img.height, n):
        for xx in range(0, img.width, n):
            big.paste(tile, (xx, yy))
    img = ImageChops.add(img, Image.merge("RGB", (big, big, big)), 1.0, -128)
    return img.convert("L") if rng.random() < 0.35 else img

def scan(card, srng, turn):
    """Scan look: the card as a small sheet-fed scanner stores it. The card lies on the scanner's dark
    background with a margin of 2-8 % of its size on each side, skewed up to 2 degrees and turned by
    turn degrees clockwise; the lamp falls off toward the ends of the sensor line, and the sensor's
    uneven pixels (and now and then a speck of dust) draw faint streaks along the feed."""
    npr = np.random.default_rng(srng.getrandbits(63))
    w, h = card.size
    card = card.convert("RGB")
    mask, edge = Image.new("L", (w, h), 0), Image.new("L", (w, h), 0)
    r = int(h * 0.06) if srng.random() < 0.12 else 0  # some cards have rounded corners
    ImageDraw.Draw(mask).rounded_rectangle([0, 0, w - 1, h - 1], radius=r, fill=255)
    ImageDraw.Draw(edge).rounded_rectangle([0, 0, w - 1, h - 1], radius=r, outline=int(255 * srng.uniform(0.25, 0.7)), width=3)
    card = Image.composite(card.point(lambda v: int(v * 0.6)), card, edge)  # the card's edge shows as a thin shaded line
    if turn:
        tr = getattr(Image, "Transpose", Image)
        tr = {90: tr.ROTATE_270, 180: tr.ROTATE_180, 270: tr.ROTATE_90}[turn]  # PIL turns counter-clockwise
        card, mask = card.transpose(tr), mask.transpose(tr)
    cw, ch = card.size
    ang = max(-1.9, min(1.9, srng.gauss(0, 0.75)))
    card = card.rotate(ang, resample=Image.BILINEAR, expand=True)
    mask = mask.rotate(ang, resample=Image.BILINEAR, expand=True)
    ml, mr = (int(srng.uniform(0.02, 0.08) * cw) for _ in range(2))
    mt, mb = (int(srng.uniform(0.02, 0.08) * ch) for _ in range(2))
    bw, bh = card.width + ml + mr, card.height + mt + mb
    level, tint = srng.uniform(8, 70), np.array([srng.uniform(-4, 4) for _ in range(3)], np.float32)
    low = np.asarray(Image.fromarray(npr.normal(0, srng.uniform(3, 9), (5, 7)).astype(np.float32), "F").resize((bw, bh), Image.BICUBIC))
    out = Image.fromarray(np.clip(level + low[..., None] + tint, 0, 255).astype(np.uint8))
    out.paste(card, (ml, mt), mask)
    out = out.filter(ImageFilter.GaussianBlur(srng.uniform(0.5, 1.0)))
    a = np.asarray(out, dtype=np.float32)
    along_x = bw >= bh  # a card is fed along its long side, the sensor line spans the short one
    n = bh if along_x else bw
    t = np.linspace(-1, 1, n, dtype=np.float32)
    gain = 1 - srng.uniform(0, 0.06) * t * t + srng.uniform(-0.015, 0.015) * t
    streak = npr.normal(0, srng.uniform(0.3, 1.2), n).astype(np.float32)
    if srng.random() < 0.25:
        p = int(npr.integers(0, n - 3))
        streak[p:p + srng.randint(1, 3)] += srng.choice([-1, 1]) * srng.uniform(6, 22)
    shape = (n, 1, 1) if along_x else (1, n, 1)
    a *= gain.reshape(shape) * np.array([1 + srng.gauss(0, 0.012) for _ in range(3)], np.float32)  # and a colour cast
    a += streak.reshape(shape)
    a += npr.standard_normal(a.shape[:2] + (1,), dtype=np.float32) * srng.uniform(1.5, 4.5)
    gm = srng.uniform(0.9, 1.1)  # the scanner's tone curve
    out = Image.fromarray(np.clip(a, 0, 255).astype(np.uint8)).point([round(255 * (v / 255) ** gm) for v in range(256)] * 3)
    dpi = 300 if srng.random() < 0.35 else 400
    if dpi == 300:
        out = out.resize((round(bw * 0.75), round(bh * 0.75)), Image.LANCZOS)
    if srng.random() < 0.12:
        out = out.convert("L")
    return out, dpi, srng.randint(80, 92)

def make_card(seed, i, look="clean"):
    rng = random.Random(seed * 100003 + i)
    mix = ["vertical"] * 3 + ["english"] * 3 + ["horizontal"] * 14  # 15 % / 15 % / 70 % in every run of 20
    random.Random(seed * 7919 + i // 20).shuffle(mix)
    layout = mix[i % 20]
    d, info = make_data(rng, layout)
    paper, ink, brand = colours(rng, layout)
    if layout == "vertical":
        img = vertical(rng, d, info, paper, ink, brand)
    else:
        img = horizontal(rng, d, info, layout == "english", paper, ink, brand)
    truth = {"fields": {str(k): d[k] for k in sorted(d)}, "layout": layout, "kind": layout}
    if look == "scan":  # drawn from its own stream, so the card itself is the same in both looks
        srng = random.Random(seed * 1000033 + i * 31 + 7)
        turned = random.Random(seed * 7907 + i // 20).sample(range(20), 3)  # 15 % fed sideways or upside down
        turn = srng.choice([90, 180, 270]) if i % 20 in turned else 0
        img, dpi, quality = scan(img, srng, turn)
        truth.update(kind="turned" if turn else layout, turn=turn)
    else:
        img, dpi, quality = finish(img, rng, paper), 400, 90
    return img, truth, {"quality": quality, "dpi": (dpi, dpi)}

def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    for name, kw in (("--seed", dict(type=int, default=1)), ("--count", dict(type=int, default=10)), ("--out", dict(default="cards_b")),
                     ("--look", dict(choices=["clean", "scan"], default="clean"))):
        ap.add_argument(name, **kw)
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    tally = {}
    for i in range(a.count):
        img, truth, save = make_card(a.seed, i, a.look)
        stem = os.path.join(a.out, "b-%d-%d" % (a.seed, i))
        img.save(stem + ".jpg", **save)
        with open(stem + ".json", "w", encoding="utf-8") as fh:
            json.dump(truth, fh, ensure_ascii=False, indent=1)
        tally[truth["kind"]] = tally.get(truth["kind"], 0) + 1
    print("wrote %d cards to %s: %s" % (a.count, a.out, ", ".join("%s=%d" % kv for kv in sorted(tally.items()))))


if __name__ == "__main__":
    main()
