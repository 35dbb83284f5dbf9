#!/usr/bin/env python3
"""Generate a synthetic business-card collection with known duplicate persons.

The collection imitates someone who has kept business cards for about eight
years: mostly Japanese cards, some English ones, scanned with the occasional
OCR slip.  Most people hand over a single card; a minority appear on two to
four cards because a card was scanned twice, a newer card replaced an older
one, the English side was scanned too, or the person changed companies.
Many different people look alike on purpose: colleagues sharing the
company's address, main number and role e-mail, namesakes, relatives at one
firm, names differing in one kanji, and group companies sharing a reception.

    python3 bench/duplicate_generator.py --seed 7 --people 2000 --out cards.json
    python3 bench/duplicate_generator.py --check

The JSON written holds
    cards      [{"card", "scanned", "fields": {"1".."15": text}}] in scan order
    persons    sorted groups of card ids belonging to one person (2+ cards)
    kinds      "a|b" (a < b) -> rescan | newer | english | new_company for
               every pair inside a group; when several apply, the first of
               new_company, english, newer, rescan is given
    negatives  "a|b" -> similar_name | same_family | namesake |
               shared_contact | colleague for look-alike pairs of different
               people (one card pair per person pair; large look-alike
               groups contribute neighbouring pairs only)
Field numbers: 1 name, 2 name reading, 3 company, 4 company reading,
5 department, 6 title, 7 postal code, 8 address, 9 building, 10 phone,
11 fax, 12 mobile, 13 e-mail, 14 web, 15 memo.
"""

import argparse
import itertools
import json
import random
import sys
import time
from collections import Counter, defaultdict
from datetime import datetime, timedelta, timezone
from types import SimpleNamespace as NS

KINDS = ("rescan", "newer", "english", "new_company")
NEGATIVE_RANK = {"colleague": 1, "shared_contact": 2, "namesake": 3,
                 "same_family": 4, "similar_name": 5}
START = datetime(2017, 1, 1, tzinfo=timezone.utc)
WINDOW_DAYS = 8 * 365
DIGITS = "0123456789"


def _table(text):
    """Whitespace-separated items of ':'-separated columns; '_' stands for a space."""
    return [tuple(col.replace("_", " ") for col in item.split(":")) for item in text.split()]


def _names(text):
    """'高橋/髙橋:たか|はし' -> (['高橋', '髙橋'], ['たか|はし']); '|' marks word joins in the reading."""
    return [(kanji.split("/"), kana.split(",")) for kanji, kana in _table(text)]


# ---------------------------------------------------------------- people data

FAMILIES = _names("""
佐藤:さ|とう 鈴木:すず|き 高橋/髙橋:たか|はし 田中:た|なか 伊藤:い|とう 渡辺/渡邊/渡邉:わた|なべ
山本:やま|もと 中村:なか|むら 小林:こ|ばやし 加藤:か|とう 吉田:よし|だ 山田:やま|だ 佐々木:さ|さ|き
山口:やま|ぐち 松本:まつ|もと 井上:い|の|うえ 木村:き|むら 林:はやし 斎藤/齋藤/斉藤:さい|とう
清水:し|みず 山崎/山﨑:やま|ざき,やま|さき 森:もり 池田:いけ|だ 橋本:はし|もと 阿部:あ|べ 石川:いし|かわ
山下:やま|した 中島:なか|じま,なか|しま 石井:いし|い 小川:お|がわ 前田:まえ|だ 岡田:おか|だ 長谷川:は|せ|がわ
藤田:ふじ|た 後藤:ご|とう 近藤:こん|どう 村上:むら|かみ 遠藤:えん|どう 青木:あお|き 坂本:さか|もと
福田:ふく|だ 太田:おお|た 西村:にし|むら 藤井:ふじ|い 金子:かね|こ 岡本:おか|もと 藤原:ふじ|わら
中野:なか|の 三浦:み|うら 原田:はら|だ 中川:なか|がわ 松田:まつ|だ 竹内:たけ|うち 小野:お|の 田村:た|むら
中山:なか|やま 和田:わ|だ 石田:いし|だ 森田:もり|た 上田:うえ|だ 原:はら 内田:うち|だ 柴田:しば|た
酒井:さか|い 宮崎/宮﨑:みや|ざき 横山:よこ|やま 高木/髙木:たか|ぎ 安藤:あん|どう 宮本:みや|もと 大野:おお|の
小島:こ|じま 工藤:く|どう 谷口:たに|ぐち 今井:いま|い 高田/髙田:たか|だ 丸山:まる|やま 増田:ます|だ
杉山:すぎ|やま 村田:むら|た 大塚:おお|つか 小山:こ|やま 平野:ひら|の 菅原:すが|わら 久保:く|ぼ 松井:まつ|い
千葉:ち|ば 岩崎/岩﨑:いわ|さき 桜井/櫻井:さくら|い 野口:の|ぐち 松尾:まつ|お 野村:の|むら 木下:き|のした
菊地:きく|ち 佐野:さ|の 大西:おお|にし 杉本:すぎ|もと 新井:あら|い 浜田/濱田:はま|だ 菅野:かん|の,すが|の
市川:いち|かわ 本田:ほん|だ 西田:にし|だ 服部:はっ|とり 渡部:わた|なべ 沢田/澤田:さわ|だ 国分/國分:こく|ぶん
吉沢/吉澤:よし|ざわ 長沢/長澤:なが|さわ 大沢/大澤:おお|さわ 浜口/濱口:はま|ぐち 辺見/邊見:へん|み
高山/髙山:たか|やま 伊東:い|とう 河野:こう|の,かわ|の 大内:おお|うち 本間:ほん|ま 神田:かん|だ 難波:なん|ば
松浦:まつ|うら 上野:うえ|の 北村:きた|むら 尾崎/尾﨑:お|ざき 小池:こ|いけ 大橋:おお|はし 東:あずま,ひがし
中沢/中澤:なか|ざわ 黒沢/黒澤:くろ|さわ 広瀬/廣瀬:ひろ|せ 荻野:おぎ|の 宇野:う|の 有馬:あり|ま
""")

GIVEN = _names("""
太郎:た|ろう 一郎:いち|ろう 健一:けん|いち 健二:けん|じ 健太:けん|た 翔太:しょう|た 大輔:だい|すけ 大介:だい|すけ
誠:まこと 浩:ひろし 宏:ひろし 博:ひろし,ひろむ 隆:たかし 孝:たかし 崇:たかし 剛:つよし 毅:つよし 修:おさむ
学:まなぶ 進:すすむ 実:みのる 茂:しげる 豊:ゆたか 聡:さとし 達也:たつ|や 和也:かず|や 和哉:かず|や 拓也:たく|や
直樹:なお|き 直人:なお|と 雄一:ゆう|いち 裕一:ゆう|いち 祐一:ゆう|いち 俊一:しゅん|いち 純一:じゅん|いち
潤一郎:じゅん|いち|ろう 浩二:こう|じ 浩一:こう|いち 康之:やす|ゆき 雅之:まさ|ゆき 正樹:まさ|き 英樹:ひで|き
秀樹:ひで|き 大樹:だい|き 亮:りょう 涼:りょう 翔:しょう 蓮:れん 悠斗:ゆう|と 陽介:よう|すけ 洋介:よう|すけ
慎吾:しん|ご 真一:しん|いち 信一:しん|いち 伸一:しん|いち 晋也:しん|や 光男:みつ|お 幸雄:ゆき|お 哲也:てつ|や
徹:とおる 亨:とおる 勇気:ゆう|き 裕樹:ゆう|き 昌平:しょう|へい 航:わたる 渉:わたる 圭介:けい|すけ 啓介:けい|すけ
恭平:きょう|へい 淳:じゅん,あつし 敦:あつし 智之:とも|ゆき 知之:とも|ゆき 貴之:たか|ゆき 隆之:たか|ゆき
龍之介:りゅう|の|すけ 賢治:けん|じ 憲司:けん|じ 太一:た|いち 昭:あきら 明:あきら 彰:あきら 翼:つばさ
駿:しゅん 優:ゆう,まさる 匠:たくみ 一樹:かず|き 和樹:かず|き 邦彦:くに|ひこ 晴彦:はる|ひこ 義男:よし|お
芳雄:よし|お 清:きよし 恵一:けい|いち 圭一:けい|いち 公一:こう|いち 耕一:こう|いち 航平:こう|へい 康平:こう|へい
浩平:こう|へい 修平:しゅう|へい 周平:しゅう|へい 雄太:ゆう|た 祐太:ゆう|た 勇太:ゆう|た 隼人:はや|と 颯太:そう|た
陸:りく 悟:さとる 慎一郎:しん|いち|ろう 健:けん,たけし 武:たけし 純:じゅん 仁:ひとし,じん 文雄:ふみ|お 正:ただし
忠:ただし 茂樹:しげ|き 俊介:しゅん|すけ 拓海:たく|み 大和:やま|と 雅人:まさ|と 正人:まさ|と 誠一:せい|いち
清一:せい|いち 晃:あきら 洋平:よう|へい 耕平:こう|へい 健太郎:けん|た|ろう 翔平:しょう|へい 秀明:ひで|あき 英明:ひで|あき
花子:はな|こ 裕子:ゆう|こ 祐子:ゆう|こ 優子:ゆう|こ 智子:とも|こ 知子:とも|こ 友子:とも|こ 恵子:けい|こ 啓子:けい|こ
京子:きょう|こ 恭子:きょう|こ 直子:なお|こ 尚子:なお|こ 久美子:く|み|こ 由美子:ゆ|み|こ 真由美:ま|ゆ|み 美穂:み|ほ
美保:み|ほ 麻衣:ま|い 舞:まい 彩:あや 綾:あや 愛:あい 陽子:よう|こ 洋子:よう|こ 幸子:さち|こ 明美:あけ|み
朋美:とも|み 真理:ま|り 麻里:ま|り 恵:めぐみ 愛美:まな|み 美咲:み|さき 沙織:さ|おり 香織:か|おり 詩織:し|おり
由香:ゆ|か 友香:とも|か,ゆ|か 結衣:ゆ|い 千尋:ち|ひろ 遥:はるか 葵:あおい 優花:ゆう|か 里美:さと|み 聡子:さと|こ
純子:じゅん|こ 順子:じゅん|こ 真紀:ま|き 麻紀:ま|き 由紀:ゆ|き 有紀:ゆ|き 美紀:み|き 奈々:な|な 紀子:のり|こ
典子:のり|こ 理恵:り|え 里恵:り|え 千秋:ち|あき 静香:しず|か 瞳:ひとみ 望:のぞみ 希:のぞみ 桃子:もも|こ
良子:よし|こ 和子:かず|こ 節子:せつ|こ 文子:ふみ|こ 陽菜:ひ|な 彩花:あや|か 亜希子:あ|き|こ 奈緒:な|お 菜緒:な|お
夏美:なつ|み 真央:ま|お 玲奈:れい|な 美由紀:み|ゆ|き 沙也加:さ|や|か 絵里:え|り 恵理:え|り 舞子:まい|こ
麻美:あさ|み 裕美:ひろ|み 弘美:ひろ|み 広美:ひろ|み 由佳:ゆ|か 佳奈:か|な 加奈:か|な 香奈:か|な 綾香:あや|か
瑞穂:みず|ほ 美奈子:み|な|こ 志保:し|ほ 千里:ち|さと さくら:さくら 裕美子:ゆ|み|こ 恵美:え|み 絵美:え|み
英子:えい|こ 栄子:えい|こ
""")

# Common family names come first; weight them so collections have the usual
# pile of 佐藤 and 鈴木 (namesakes arise on their own, too).
FAMILY_WEIGHTS = [1 / (i + 25) for i in range(len(FAMILIES))]


def _differ_by_one_kanji(a, b):
    return len(a) == len(b) and sum(x != y for x, y in zip(a, b)) == 1


def _similar_given(g, h):
    """Differ in one kanji and are easy to mix up: 裕子/祐子 (same reading), 健一/健二 (same first kanji)."""
    a, b = g[0][0], h[0][0]
    return _differ_by_one_kanji(a, b) and (a[0] == b[0] or bool(set(g[1]) & set(h[1])))


GIVEN_BY_KANJI = {g[0][0]: g for g in GIVEN}
SIMILAR_GIVEN = {g[0][0]: [h for h in GIVEN if _similar_given(g, h)] for g in GIVEN}
SIMILAR_FAMILY = [[j for j, other in enumerate(FAMILIES) if _differ_by_one_kanji(forms[0], other[0][0])]
                  for forms, _ in FAMILIES]

# ---------------------------------------------------------------- company data

STEMS = _table("""
タルボ:たるぼ:Tarvo ミナト:みなと:Minato サクラ:さくら:Sakura アオバ:あおば:Aoba ヒカリ:ひかり:Hikari
ツバサ:つばさ:Tsubasa カナメ:かなめ:Kaname ホクト:ほくと:Hokuto ミライ:みらい:Mirai コスモ:こすも:Cosmo
東洋:とうよう:Toyo 大和:やまと:Yamato 日東:にっとう:Nitto 東邦:とうほう:Toho 共栄:きょうえい:Kyoei
三協:さんきょう:Sankyo 中央:ちゅうおう:Chuo 丸和:まるわ:Maruwa 大成:たいせい:Taisei 朝日:あさひ:Asahi
昭和:しょうわ:Showa 富士:ふじ:Fuji 瑞穂:みずほ:Mizuho 明和:めいわ:Meiwa 新光:しんこう:Shinko
信和:しんわ:Shinwa 太陽:たいよう:Taiyo 光洋:こうよう:Koyo 千代田:ちよだ:Chiyoda 北辰:ほくしん:Hokushin
アークス:あーくす:Arcs ベルテック:べるてっく:Beltec リンクス:りんくす:Lynx ソレイユ:それいゆ:Soleil
ブライト:ぶらいと:Bright フロンティア:ふろんてぃあ:Frontier オーシャン:おーしゃん:Ocean ライズ:らいず:Rise
テクノ:てくの:Techno ユニオン:ゆにおん:Union クレスト:くれすと:Crest プライム:ぷらいむ:Prime シグマ:しぐま:Sigma
ゼニス:ぜにす:Zenith アイリス:あいりす:Iris ルミナ:るみな:Lumina 日本:にほん:Nihon 新日本:しんにほん:Shin-Nihon
山陽:さんよう:Sanyo 北陸:ほくりく:Hokuriku 平和:へいわ:Heiwa 協和:きょうわ:Kyowa 三和:さんわ:Sanwa 大同:だいどう:Daido
""")

INDUSTRIES = _table("""
商事:しょうじ:Trading:shoji 電機:でんき:Electric:denki 工業:こうぎょう:Industries:kogyo
建設:けんせつ:Construction:kensetsu 物産:ぶっさん:Bussan:bussan システムズ:しすてむず:Systems:sys
ソリューションズ:そりゅーしょんず:Solutions:solutions 製薬:せいやく:Pharmaceutical:pharma
運輸:うんゆ:Transport:unyu 不動産:ふどうさん:Real_Estate:fudosan 食品:しょくひん:Foods:foods
化学:かがく:Chemical:chem 精機:せいき:Precision:seiki 通信:つうしん:Communications:tsushin
印刷:いんさつ:Printing:print 出版:しゅっぱん:Publishing:pub 設計:せっけい:Design:sekkei
技研:ぎけん:Engineering:giken 産業:さんぎょう:Industry:sangyo ホールディングス:ほーるでぃんぐす:Holdings:hd
コンサルティング:こんさるてぃんぐ:Consulting:consulting 広告:こうこく:Advertising:ad
製作所:せいさくしょ:Manufacturing:mfg 電子:でんし:Electronics:denshi 物流:ぶつりゅう:Logistics:logi
テクノロジー:てくのろじー:Technology:tech 商会:しょうかい:Shokai:shokai 興産:こうさん:Kosan:kosan
医療器:いりょうき:Medical:medical 観光:かんこう:Travel:travel
""")

REGIONS = _table("""
東京:とうきょう:Tokyo 関西:かんさい:Kansai 九州:きゅうしゅう:Kyushu 北海道:ほっかいどう:Hokkaido
東日本:ひがしにほん:Higashi-Nihon 西日本:にしにほん:Nishi-Nihon 中部:ちゅうぶ:Chubu
""")

LEGAL_JA = {"kk": ("株式会社", "(株)", "（株）", "㈱"), "yk": ("有限会社", "(有)", "（有）", "㈲"),
            "gk": ("合同会社", "(同)", "（同）", "(同)")}
ROLE_NAMES = ("info", "sales", "contact", "support", "eigyo", "office", "customer")
FREEMAIL = ("gmail.com", "yahoo.co.jp", "icloud.com", "outlook.jp", "hotmail.co.jp",
            "docomo.ne.jp", "ezweb.ne.jp", "i.softbank.jp")
MAIL_PATTERNS = (("{i}.{f}", 25), ("{g}.{f}", 20), ("{f}.{g}", 10), ("{f}", 8), ("{i}{f}", 12),
                 ("{f}-{i}", 6), ("{f}_{g}", 5), ("{f}.{i}", 7), ("{i}-{f}", 7))

DEPTS = _table("""
営業部:Sales_Department 第一営業部:First_Sales_Department 第二営業部:Second_Sales_Department
第三営業部:Third_Sales_Department 海外営業部:International_Sales_Department 法人営業部:Corporate_Sales_Department
営業本部:Sales_Division 営業企画部:Sales_Planning_Department 開発本部:Development_Division
開発部:Development_Department 技術部:Engineering_Department 技術本部:Engineering_Division
設計部:Design_Department 製造部:Manufacturing_Department 生産管理部:Production_Control_Department
品質保証部:Quality_Assurance_Department 研究開発センター:R&D_Center 総務部:General_Affairs_Department
人事部:Human_Resources_Department 経理部:Accounting_Department 財務部:Finance_Department
経営企画室:Corporate_Planning_Office マーケティング部:Marketing_Department 広報部:Public_Relations_Department
情報システム部:IT_Department 購買部:Purchasing_Department 法務部:Legal_Department
カスタマーサポート部:Customer_Support_Department 事業推進部:Business_Development_Department
ソリューション事業部:Solutions_Division DX推進室:DX_Promotion_Office 物流部:Logistics_Department
""")
SECTIONS = _table("""
第一課:Section_1 第二課:Section_2 第1グループ:Group_1 第2グループ:Group_2 企画課:Planning_Section 業務課:Operations_Section
""")
BRANCH_KINDS = _table("支店:Branch 支社:Branch_Office 営業所:Sales_Office")

# (Japanese, English, how common); the first entry is a plain staff member.
KANJI_LADDER = [(j.strip("-"), e.strip("-"), int(n)) for j, e, n in _table("""
-:-:30 主任:Chief:10 係長:Supervisor:6 課長代理:Deputy_Manager:5 課長:Manager:14 次長:Deputy_General_Manager:5
部長:General_Manager:12 本部長:Division_Director:3 執行役員:Executive_Officer:3 取締役:Director:3
常務取締役:Managing_Director:1 専務取締役:Senior_Managing_Director:1 代表取締役社長:President_&_CEO:2
""")]
KATA_LADDER = [(j, e, int(n)) for j, e, n in _table("""
エンジニア:Engineer:8 チーフ:Chief:3 リーダー:Team_Leader:4 マネージャー:Manager:6
シニアマネージャー:Senior_Manager:3 ディレクター:Director:2
""")]

# ---------------------------------------------------------------- place data

CITIES = [NS(pref=pref, pref_en=pref_en, name=name, name_en=name_en, area=area, postal=postal,
             weight=int(weight), towns=_table(towns.replace(",", " ")))
          for pref, pref_en, name, name_en, area, postal, weight, towns
          in (line.replace("_", " ").split("|") for line in """
東京都|Tokyo|千代田区|Chiyoda-ku|03|100|8|丸の内:Marunouchi,大手町:Otemachi,内神田:Uchikanda,神田錦町:Kanda-Nishikicho,有楽町:Yurakucho
東京都|Tokyo|中央区|Chuo-ku|03|103|7|日本橋:Nihonbashi,八重洲:Yaesu,銀座:Ginza,京橋:Kyobashi,築地:Tsukiji
東京都|Tokyo|港区|Minato-ku|03|105|8|芝浦:Shibaura,浜松町:Hamamatsucho,虎ノ門:Toranomon,赤坂:Akasaka,六本木:Roppongi,海岸:Kaigan
東京都|Tokyo|新宿区|Shinjuku-ku|03|160|6|西新宿:Nishi-Shinjuku,新宿:Shinjuku,四谷:Yotsuya,高田馬場:Takadanobaba
東京都|Tokyo|渋谷区|Shibuya-ku|03|150|6|渋谷:Shibuya,道玄坂:Dogenzaka,恵比寿:Ebisu,代々木:Yoyogi,神宮前:Jingumae
東京都|Tokyo|品川区|Shinagawa-ku|03|141|5|大崎:Osaki,東品川:Higashi-Shinagawa,西五反田:Nishi-Gotanda,北品川:Kita-Shinagawa
東京都|Tokyo|江東区|Koto-ku|03|135|3|豊洲:Toyosu,有明:Ariake,東陽:Toyo,亀戸:Kameido
東京都|Tokyo|豊島区|Toshima-ku|03|170|3|東池袋:Higashi-Ikebukuro,南池袋:Minami-Ikebukuro,西池袋:Nishi-Ikebukuro
東京都|Tokyo|八王子市|Hachioji-shi|042|192|1|旭町:Asahicho,明神町:Myojincho,石川町:Ishikawamachi
大阪府|Osaka|大阪市北区|Kita-ku,_Osaka-shi|06|530|4|梅田:Umeda,中之島:Nakanoshima,堂島:Dojima,天満:Tenma
大阪府|Osaka|大阪市中央区|Chuo-ku,_Osaka-shi|06|541|4|本町:Honmachi,北浜:Kitahama,淡路町:Awajimachi,南船場:Minami-Semba
大阪府|Osaka|大阪市淀川区|Yodogawa-ku,_Osaka-shi|06|532|2|西中島:Nishinakajima,宮原:Miyahara
神奈川県|Kanagawa|横浜市西区|Nishi-ku,_Yokohama-shi|045|220|3|みなとみらい:Minatomirai,高島:Takashima,北幸:Kitasaiwai
神奈川県|Kanagawa|横浜市港北区|Kohoku-ku,_Yokohama-shi|045|222|2|新横浜:Shin-Yokohama,日吉:Hiyoshi
神奈川県|Kanagawa|川崎市幸区|Saiwai-ku,_Kawasaki-shi|044|212|2|堀川町:Horikawacho,大宮町:Omiyacho
愛知県|Aichi|名古屋市中区|Naka-ku,_Nagoya-shi|052|460|3|栄:Sakae,錦:Nishiki,丸の内:Marunouchi
愛知県|Aichi|名古屋市中村区|Nakamura-ku,_Nagoya-shi|052|450|3|名駅:Meieki,名駅南:Meieki-Minami,則武:Noritake
福岡県|Fukuoka|福岡市博多区|Hakata-ku,_Fukuoka-shi|092|812|3|博多駅前:Hakataekimae,博多駅東:Hakataeki-Higashi,祇園町:Gionmachi
福岡県|Fukuoka|福岡市中央区|Chuo-ku,_Fukuoka-shi|092|810|2|天神:Tenjin,大名:Daimyo,渡辺通:Watanabedori
北海道|Hokkaido|札幌市中央区|Chuo-ku,_Sapporo-shi|011|060|2|北一条西:Kita-Ichijo-Nishi,大通西:Odori-Nishi,南一条西:Minami-Ichijo-Nishi
宮城県|Miyagi|仙台市青葉区|Aoba-ku,_Sendai-shi|022|980|2|中央:Chuo,一番町:Ichibancho,本町:Honcho
京都府|Kyoto|京都市下京区|Shimogyo-ku,_Kyoto-shi|075|600|2|烏丸通:Karasuma-dori,東塩小路町:Higashi-Shiokojicho
兵庫県|Hyogo|神戸市中央区|Chuo-ku,_Kobe-shi|078|650|2|三宮町:Sannomiyacho,港島中町:Minatojima-Nakamachi,御幸通:Miyukidori
広島県|Hiroshima|広島市中区|Naka-ku,_Hiroshima-shi|082|730|1|紙屋町:Kamiyacho,大手町:Otemachi,八丁堀:Hatchobori
埼玉県|Saitama|さいたま市大宮区|Omiya-ku,_Saitama-shi|048|330|2|桜木町:Sakuragicho,錦町:Nishikicho,吉敷町:Kishikicho
千葉県|Chiba|千葉市美浜区|Mihama-ku,_Chiba-shi|043|261|1|中瀬:Nakase,ひび野:Hibino
静岡県|Shizuoka|静岡市葵区|Aoi-ku,_Shizuoka-shi|054|420|1|紺屋町:Konyamachi,呉服町:Gofukucho
新潟県|Niigata|新潟市中央区|Chuo-ku,_Niigata-shi|025|950|1|万代:Bandai,東大通:Higashi-Odori
""".split())]
CITY_WEIGHTS = [c.weight for c in CITIES]
BUILDING_STEMS = _table("""
住友:Sumitomo 日本生命:Nippon_Life 第一:Daiichi 明治安田:Meiji_Yasuda 大同生命:Daido_Seimei
アーバン:Urban グラン:Grand パシフィック:Pacific スカイ:Sky イースト:East ウエスト:West
クロス:Cross 三井:Mitsui 日土地:Nittochi センチュリー:Century
""")
BUILDING_KINDS = _table("""
ビル:Building タワー:Tower センタービル:Center_Building スクエア:Square プレイス:Place ビルディング:Building
第2ビル:No.2_Building
""")
KANJI_NUMBERS = "〇一二三四五六七八九"

MEMOS = ("{y}/{m} 展示会にて", "{y}.{m}.{d} 来社", "{fam}様ご紹介", "{y}年 新年会", "セミナー講師", "ゴルフ好き",
         "年賀状", "見積依頼あり", "CEATEC {y}", "Interop Tokyo {y}", "後任の方", "{m}/{d} 打合せ",
         "要フォロー", "前任: {fam}様")

# ---------------------------------------------------------------- text helpers


def to_full(s):
    return "".join(chr(ord(c) + 0xFEE0) if "!" <= c <= "~" else "\u3000" if c == " " else c for c in s)


def to_half(s):
    return "".join(chr(ord(c) - 0xFEE0) if "！" <= c <= "～" else " " if c == "\u3000" else c for c in s)


def to_kata(s):
    return "".join(chr(ord(c) + 0x60) if "ぁ" <= c <= "ゖ" else c for c in s)


def to_hira(s):
    return "".join(chr(ord(c) - 0x60) if "ァ" <= c <= "ヶ" else c for c in s)


def kana_text(reading, script):
    text = reading.replace("|", "")
    return to_kata(text) if script == "kata" else text


def slug(s):
    return "".join(ch for ch in s.lower() if ch.isalnum())


# ---------------------------------------------------------------- romanisation

KANA = dict(zip(
    "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわを"
    "がぎぐげござじずぜぞだぢづでどばびぶべぼぱぴぷぺぽ",
    ("a i u e o ka ki ku ke ko sa shi su se so ta chi tsu te to na ni nu ne no ha hi fu he ho "
     "ma mi mu me mo ya yu yo ra ri ru re ro wa o ga gi gu ge go za ji zu ze zo da ji zu de do "
     "ba bi bu be bo pa pi pu pe po").split()))
SMALL_Y = {"ゃ": "a", "ゅ": "u", "ょ": "o"}
MARKS = {"っ": "Q", "ん": "N", "ー": "L", "|": "|"}
KUNREI = {"shi": "si", "chi": "ti", "tsu": "tu", "fu": "hu", "ji": "zi"}
MACRON = {"a": "ā", "i": "ī", "u": "ū", "e": "ē", "o": "ō"}


def kunrei(syllable):
    if syllable in KUNREI:
        return KUNREI[syllable]
    for hepburn, other in (("sh", "sy"), ("ch", "ty"), ("j", "zy")):
        if syllable.startswith(hepburn):
            return other + syllable[len(hepburn):]
    return syllable


def syllables(kana, use_kunrei):
    """Split a reading into romaji syllables plus the marks Q (っ), N (ん), L (ー) and | (word join)."""
    s, out, i = to_hira(kana), [], 0
    while i < len(s):
        if i + 1 < len(s) and s[i + 1] in SMALL_Y:
            base = KANA[s[i]]
            stem = base[:-1] if base in ("shi", "chi", "ji") else base[:-1] + "y"
            syllable, i = stem + SMALL_Y[s[i + 1]], i + 2
        else:
            syllable, i = MARKS.get(s[i]) or KANA[s[i]], i + 1
        out.append(kunrei(syllable) if use_kunrei else syllable)
    return out


def romaji_style(rng):
    """How one person spells their name in Latin letters (Ono, Ohno, Oono, Ōno...)."""
    kind = rng.choices(("hepburn", "passport", "wapuro", "macron"), (55, 20, 20, 5))[0]
    return {"long": {"hepburn": "drop", "passport": "h", "wapuro": "double", "macron": "macron"}[kind],
            "apostrophe": kind in ("hepburn", "macron") and rng.random() < 0.5,
            "kunrei": kind == "wapuro" and rng.random() < 0.3,
            "m": kind == "passport" and rng.random() < 0.5}


def romanise(kana, style):
    toks = syllables(kana, style["kunrei"])
    out, prev = "", ""
    for i, tok in enumerate(toks):
        nxt = next((t for t in toks[i + 1:] if t != "|"), "")
        long_vowel = tok == "L" or (prev and (prev[-1] == "o" and tok in ("o", "u")
                                              or prev[-1] == "u" and tok == "u"))
        if tok == "|":
            prev = ""
        elif tok == "Q":
            out += "t" if nxt.startswith("ch") else nxt[:1]
        elif tok == "N":
            if style["apostrophe"] and nxt and nxt[0] in "aiueoy":
                out += "n'"
            else:
                out += "m" if style["m"] and nxt and nxt[0] in "bmp" else "n"
            prev = ""
        elif long_vowel:
            out, prev = lengthen(out, prev[-1:], tok, nxt, style["long"]), ""
        else:
            out, prev = out + tok, tok
    return out


def lengthen(out, vowel, tok, nxt, mode):
    """Spell a long vowel: Ono (drop), Ohno (h), Oono (double) or Ōno (macron)."""
    if not vowel:
        return out
    if mode == "macron":
        return out[:-1] + MACRON[vowel]
    if mode == "double":
        return out + (vowel if tok == "L" else tok)
    if mode == "h" and vowel == "o" and not nxt.startswith("h"):
        return out + "h"
    return out


def english_name(p, style, form):
    fam = romanise(p.fam_kana, style).capitalize()
    giv = romanise(p.giv_kana, style).capitalize()
    return {"gf": f"{giv} {fam}", "FG": f"{fam.upper()} {giv}", "fg": f"{fam} {giv}",
            "GF": f"{giv} {fam}".upper(), "gF": f"{giv} {fam.upper()}"}[form]


# ---------------------------------------------------------------- numbers and addresses


def new_landline(w, area, rng, mid=None):
    width = 6 - len(area)
    while True:
        number = (area, mid or str(rng.randint(2 * 10 ** (width - 1), 10 ** width - 1)),
                  f"{rng.randint(0, 9999):04d}")
        if number not in w.numbers:
            w.numbers.add(number)
            return number


def new_mobile(w, rng):
    while True:
        number = (rng.choices(("090", "080", "070"), (50, 40, 10))[0],
                  str(rng.randint(1000, 9999)), f"{rng.randint(0, 9999):04d}")
        if number not in w.numbers:
            w.numbers.add(number)
            return number


def new_direct(w, office, rng):
    """A direct line; often in the same exchange block as the main number."""
    area, mid, _ = office.main
    return new_landline(w, area, rng, mid if rng.random() < 0.6 else None)


def fmt_phone(number, style):
    area, mid, last = number
    trunk = area[1:]  # the area code without its leading 0, as dialled from abroad
    forms = {"dash": f"{area}-{mid}-{last}", "paren": f"{area}({mid}){last}", "dot": f"{area}.{mid}.{last}",
             "space": f"{area} {mid} {last}", "plain": area + mid + last, "intl": f"+81-{trunk}-{mid}-{last}",
             "intl0": f"+81 (0){trunk} {mid} {last}", "intls": f"+81 {trunk} {mid} {last}"}
    if style.startswith("wide"):
        return to_full(forms[style[4:] or "dash"])
    return forms[style]


def new_office(w, rng, city=None, branch=False):
    city = city or rng.choices(CITIES, CITY_WEIGHTS)[0]
    town = rng.choice(city.towns)
    main = new_landline(w, city.area, rng)
    fax = None
    if rng.random() < 0.85:
        same_block = rng.random() < 0.6
        fax = new_landline(w, city.area, rng, main[1] if same_block else None)
    building, floor = None, None
    if rng.random() < 0.75:
        (sj, se), (kj, ke) = rng.choice(BUILDING_STEMS), rng.choice(BUILDING_KINDS)
        building = rng.choice(((sj + kj, f"{se} {ke}"), (town[0] + kj, f"{town[1]} {ke}"),
                               (sj + town[0] + kj, f"{se} {town[1]} {ke}")))
        floor = rng.randint(1, 40) if rng.random() < 0.9 else None
    pref_short = city.pref[:-1] if city.pref[-1] in "都府県" else city.pref
    kind = rng.choice(BRANCH_KINDS)
    return NS(city=city, town=town, main=main, fax=fax, building=building, floor=floor,
              nums=(rng.randint(1, 6), rng.randint(1, 30), rng.randint(1, 25) if rng.random() < 0.8 else None),
              postal=w.postal.setdefault((city.name, town[0]), f"{city.postal}-{rng.randint(0, 9999):04d}"),
              label=(pref_short + kind[0], f"{city.pref_en} {kind[1]}") if branch else ("本社", "Head Office"))


def widen(s, mode, rng):
    if mode == "full":
        return to_full(s)
    if mode == "mix":
        return "".join(to_full(ch) if ch.isdigit() and rng.random() < 0.5 else ch for ch in s)
    return s


def address_numbers(nums, form):
    c, b, g = nums
    if form == "dash":
        return "-".join(str(n) for n in nums if n)
    chome = KANJI_NUMBERS[c] if form == "kanji" else str(c)
    if form == "chome":
        return f"{c}丁目{b}-{g}" if g else f"{c}丁目{b}"
    return f"{chome}丁目{b}番{g}号" if g else f"{chome}丁目{b}番地"


def address_ja(o, t, rng):
    pref = "" if t["omit_pref"] and o.city.name.endswith("区") else o.city.pref
    return pref + o.city.name + o.town[0] + widen(address_numbers(o.nums, t["addr"]), t["digits"], rng)


def building_ja(o, t, rng):
    if not o.building:
        return ""
    floor = widen(t["floor"].format(o.floor), t["digits"], rng) if o.floor else ""
    return f"{o.building[0]} {floor}".strip()


def address_en(o, t):
    text = f"{address_numbers(o.nums, 'dash')} {o.town[1]}, {o.city.name_en}, {o.city.pref_en}"
    if t["en_postal_in_addr"]:
        text += " " + o.postal
    return text + (", Japan" if t["en_japan"] else "")


# ---------------------------------------------------------------- companies


JA_PHONE = (("dash", 55), ("paren", 12), ("dot", 5), ("space", 4), ("wide", 8), ("wideparen", 4),
            ("intl", 6), ("intl0", 3), ("intls", 3))
EN_PHONE = (("intl", 40), ("intl0", 25), ("intls", 20), ("dash", 10), ("dot", 5))


def pick(rng, weighted):
    return rng.choices([v for v, _ in weighted], [n for _, n in weighted])[0]


def new_template(rng):
    """Layout choices of one card design."""
    return {"name_sep": pick(rng, ((" ", 50), ("\u3000", 25), ("", 25))),
            "reading": pick(rng, ((None, 40), ("hira", 30), ("kata", 30))),
            "reading_sep": rng.choice((" ", "\u3000")),
            "legal": pick(rng, ((0, 80), (1, 8), (2, 5), (3, 7))),
            "co_reading": pick(rng, ((None, 70), ("hira", 10), ("kata", 20))),
            "postal": pick(rng, (("", 40), ("〒", 50), ("〒 ", 10))),
            "omit_pref": rng.random() < 0.35,
            "addr": pick(rng, (("dash", 50), ("banchi", 25), ("chome", 15), ("kanji", 10))),
            "digits": pick(rng, (("half", 55), ("full", 35), ("mix", 10))),
            "bldg_in_addr": rng.random() < 0.2,
            "floor": rng.choice(("{}F", "{}階", "{}Ｆ")),
            "phone": pick(rng, JA_PHONE),
            "mobile": pick(rng, JA_PHONE + (("plain", 3),)),
            "fax": rng.random() < 0.7,
            "web": rng.random() < 0.6,
            "web_fmt": rng.choice(("https://www.{}/", "http://www.{}/", "www.{}", "https://{}/")),
            "en_name": pick(rng, (("gf", 45), ("FG", 20), ("fg", 10), ("GF", 10), ("gF", 15))),
            "en_phone": pick(rng, EN_PHONE),
            "en_upper_co": rng.random() < 0.12,
            "en_dept_abbrev": rng.random() < 0.4,
            "en_japan": rng.random() < 0.6,
            "en_postal_in_addr": rng.random() < 0.5}


def new_domain(w, rng, stem, industry):
    base, tld = slug(stem[2]), pick(rng, ((".co.jp", 65), (".jp", 12), (".com", 18), (".net", 5)))
    firsts = [base, f"{base}-{industry[3]}", base + industry[3]]
    if rng.random() < 0.5:
        firsts[0], firsts[1] = firsts[1], firsts[0]
    for name in itertools.chain(firsts, (f"{base}{n}" for n in itertools.count(2))):
        if name + tld not in w.domains:
            w.domains.add(name + tld)
            return name + tld


def new_company(w, rng, cid, parent, big):
    """A company; a subsidiary shares its parent's head office, reception and role addresses."""
    while True:
        stem, industry = parent.stem if parent else rng.choice(STEMS), rng.choice(INDUSTRIES)
        region = rng.choice(REGIONS) if rng.random() < 0.15 else ("", "", "")
        core = region[0] + stem[0] + industry[0]
        if core not in w.names:
            w.names.add(core)
            break
    legal = pick(rng, (("kk", 88), ("yk", 7), ("gk", 5)))
    domain = new_domain(w, rng, stem, industry)
    legal_en = {"kk": pick(rng, (("Co., Ltd.", 60), ("Inc.", 15), ("Corporation", 18), ("K.K.", 7))),
                "yk": "Ltd.", "gk": "LLC"}[legal]
    c = NS(id=cid, parent=parent, stem=stem, core=core, kana=region[1] + stem[1] + industry[1], legal=legal,
           legal_first=rng.random() < 0.55, domain=domain, tpl=new_template(rng),
           name_en=" ".join(x for x in (region[2], stem[2], industry[2], legal_en) if x),
           ladder=KATA_LADDER if rng.random() < 0.2 else KANJI_LADDER,
           mail_pattern=pick(rng, MAIL_PATTERNS))
    if parent:
        c.roles, c.offices = parent.roles, [parent.offices[0]]
    else:
        c.roles = [f"{r}@{domain}" for r in rng.sample(ROLE_NAMES, rng.choice((1, 1, 2)))]
        branches = rng.choice((1, 2, 3, 4)) if big else pick(rng, ((0, 70), (1, 20), (2, 10)))
        c.offices = [new_office(w, rng)] + [new_office(w, rng, branch=True) for _ in range(branches)]
    return c


def company_ja(c, t):
    legal = LEGAL_JA[c.legal][t["legal"]]
    return legal + c.core if c.legal_first else c.core + legal


def make_world(people, rng):
    w = NS(numbers=set(), emails=set(), domains=set(), names=set(), postal={}, people=[], companies=[])
    count = max(20, people // 5)
    for i in range(count):
        parents = [c for c in w.companies if c.parent is None]
        parent = rng.choice(parents) if parents and rng.random() < 0.07 else None
        w.companies.append(new_company(w, rng, i, parent, big=i < count // 10))
    # A few companies account for many cards, most for one or two.
    w.cum = list(itertools.accumulate(1 / (i + 5) for i in range(count)))
    return w


def pick_company(w, rng, avoid=None):
    while True:
        c = rng.choices(w.companies, cum_weights=w.cum)[0]
        if c is not avoid:
            return c


# ---------------------------------------------------------------- people


def set_family(p, index, rng):
    forms, readings = FAMILIES[index]
    p.fam, p.fam_kana = index, rng.choice(readings)
    p.fam_form = 0 if rng.random() < 0.75 else rng.randrange(len(forms))


def set_given(p, entry, rng):
    p.giv, p.giv_kana = entry[0][0], rng.choice(entry[1])


def name_person(w, p, rng):
    """Name p; now and then after an earlier person to plant a look-alike.

    Returns the company the look-alike calls for, or None."""
    base = rng.choice(w.people) if w.people else None
    r = rng.random()
    if base and r < 0.03:  # namesake at another company, usually read the same way
        p.fam, p.fam_form, p.giv = base.fam, base.fam_form, base.giv
        p.fam_kana = base.fam_kana if rng.random() < 0.7 else rng.choice(FAMILIES[p.fam][1])
        p.giv_kana = base.giv_kana if rng.random() < 0.7 else rng.choice(GIVEN_BY_KANJI[p.giv][1])
        return pick_company(w, rng, avoid=base.company0)
    if base and r < 0.07:  # same family name at the same firm: relative or coincidence
        p.fam, p.fam_form, p.fam_kana = base.fam, base.fam_form, base.fam_kana
        set_given(p, rng.choice([g for g in GIVEN if g[0][0] != base.giv]), rng)
        return base.company0
    similar = ([("giv", g) for g in SIMILAR_GIVEN[base.giv]] + [("fam", f) for f in SIMILAR_FAMILY[base.fam]]
               if base else [])
    if similar and r < 0.10:  # a name differing in one kanji, same firm
        which, other = rng.choice(similar)
        if which == "giv":
            p.fam, p.fam_form, p.fam_kana = base.fam, base.fam_form, base.fam_kana
            set_given(p, other, rng)
        else:
            set_family(p, other, rng)
            p.giv, p.giv_kana = base.giv, base.giv_kana
        return base.company0
    set_family(p, rng.choices(range(len(FAMILIES)), FAMILY_WEIGHTS)[0], rng)
    set_given(p, rng.choice(GIVEN), rng)
    return None


def family_form(p, rng):
    """The family name as printed; a later card may use another variant kanji."""
    forms = FAMILIES[p.fam][0]
    return rng.choice(forms) if len(forms) > 1 and rng.random() < 0.25 else forms[p.fam_form]


def mail_romaji(p):
    style = dict(p.style, apostrophe=False, long="drop" if p.style["long"] == "macron" else p.style["long"])
    return romanise(p.fam_kana, style), romanise(p.giv_kana, style)


def unique_mail(w, local, domain):
    for candidate in itertools.chain((local,), (f"{local}{n}" for n in itertools.count(2))):
        if f"{candidate}@{domain}" not in w.emails:
            w.emails.add(f"{candidate}@{domain}")
            return f"{candidate}@{domain}"


def work_email(w, company, p):
    fam, giv = mail_romaji(p)
    return unique_mail(w, company.mail_pattern.format(f=fam, g=giv, i=giv[0]), company.domain)


def personal_email(w, p, rng):
    fam, giv = mail_romaji(p)
    local = rng.choice(("{g}.{f}", "{f}{g}", "{g}_{f}{y}", "{i}{f}{y}", "{g}{y}", "{f}.{g}{y}"))
    return unique_mail(w, local.format(f=fam, g=giv, i=giv[0], y=rng.randint(60, 99)), rng.choice(FREEMAIL))


def pick_title(ladder, rng):
    return rng.choices(range(len(ladder)), [t[2] for t in ladder])[0]


def pick_dept(rng, current=None):
    while True:
        jp, en = rng.choice(DEPTS)
        if rng.random() < 0.2:
            sj, se = rng.choice(SECTIONS)
            jp, en = f"{jp} {sj}", f"{se}, {en}"
        if (jp, en) != current:
            return jp, en


def join(w, p, company, rng):
    """The job a person holds right after joining a company."""
    office = company.offices[0] if rng.random() < 0.7 else rng.choice(company.offices)
    title = pick_title(company.ladder, rng)
    executive = company.ladder is KANJI_LADDER and title >= 8
    return {"company": company, "office": office, "tpl": company.tpl, "family": family_form(p, rng),
            "title": title, "dept": None if executive and rng.random() < 0.6 else pick_dept(rng),
            "branch_label": office is not company.offices[0] and rng.random() < 0.6,
            "direct": new_direct(w, office, rng) if rng.random() < 0.45 else None,
            "mobile": p.mobile or (new_mobile(w, rng) if rng.random() < 0.3 else None),
            "email": work_email(w, company, p),
            "role": rng.choice(company.roles) if rng.random() < 0.18 else None}


def move_office(w, st, rng):
    company = st["company"]
    others = [o for o in company.offices if o is not st["office"]]
    if others and rng.random() < 0.5:
        office = rng.choice(others)
    else:
        office = new_office(w, rng, st["office"].city if rng.random() < 0.5 else None, branch=True)
        company.offices.append(office)
    st["office"] = office
    st["branch_label"] = office is not company.offices[0] and rng.random() < 0.6
    if st["direct"]:
        st["direct"] = new_direct(w, office, rng)


def evolve(w, p, st, rng):
    """The same job some time later: promotion, new department, new office or new number."""
    st, ladder = dict(st), st["company"].ladder
    for change in rng.sample(("title", "dept", "office", "phone"), rng.choice((1, 1, 2))):
        if change == "title" and st["title"] + 1 < len(ladder):
            st["title"] = min(len(ladder) - 1, st["title"] + rng.choice((1, 1, 2)))
        elif change in ("title", "dept"):
            st["dept"] = pick_dept(rng, st["dept"])
        elif change == "office":
            move_office(w, st, rng)
        elif st["mobile"] and st["mobile"] != p.mobile and rng.random() < 0.5:
            st["mobile"] = new_mobile(w, rng)
        else:
            st["direct"] = new_direct(w, st["office"], rng)
    if rng.random() < 0.35:
        st["tpl"] = new_template(rng)
    st["family"] = family_form(p, rng)
    return st


# ---------------------------------------------------------------- cards


def contact_email(p, st):
    return p.personal_email or st["role"] or st["email"]


def dept_ja(st):
    label = [st["office"].label[0]] if st["branch_label"] else []
    return " ".join(label + ([st["dept"][0]] if st["dept"] else []))


def dept_en(st, t):
    dept = st["dept"][1] if st["dept"] else ""
    if t["en_dept_abbrev"]:
        dept = dept.replace("Department", "Dept.")
    return ", ".join(x for x in (dept, st["office"].label[1] if st["branch_label"] else "") if x)


def render_ja(p, st, rng):
    c, o, t = st["company"], st["office"], st["tpl"]
    script = t["reading"] or ("hira" if p.force_reading else None)
    address, building = address_ja(o, t, rng), building_ja(o, t, rng)
    if t["bldg_in_addr"] and building:
        address, building = f"{address} {building}", ""
    return {"1": st["family"] + t["name_sep"] + p.giv,
            "2": kana_text(p.fam_kana + t["reading_sep"] + p.giv_kana, script) if script else "",
            "3": company_ja(c, t),
            "4": kana_text(c.kana, t["co_reading"]) if t["co_reading"] else "",
            "5": dept_ja(st),
            "6": c.ladder[st["title"]][0],
            "7": t["postal"] + widen(o.postal, t["digits"], rng),
            "8": address, "9": building,
            "10": fmt_phone(st["direct"] or o.main, t["phone"]),
            "11": fmt_phone(o.fax, t["phone"]) if t["fax"] and o.fax else "",
            "12": fmt_phone(st["mobile"], t["mobile"]) if st["mobile"] else "",
            "13": contact_email(p, st),
            "14": t["web_fmt"].format(c.domain) if t["web"] else ""}


def render_en(p, st, rng):
    c, o, t = st["company"], st["office"], st["tpl"]
    style = p.style if rng.random() < 0.85 else romaji_style(rng)
    building = ""
    if o.building:
        building = f"{o.building[1]} {o.floor}F" if o.floor else o.building[1]
    return {"1": english_name(p, style, t["en_name"]),
            "3": c.name_en.upper() if t["en_upper_co"] else c.name_en,
            "5": dept_en(st, t),
            "6": c.ladder[st["title"]][1],
            "7": "" if t["en_postal_in_addr"] else o.postal,
            "8": address_en(o, t), "9": building,
            "10": fmt_phone(st["direct"] or o.main, t["en_phone"]),
            "11": fmt_phone(o.fax, t["en_phone"]) if t["fax"] and o.fax else "",
            "12": fmt_phone(st["mobile"], t["en_phone"]) if st["mobile"] else "",
            "13": contact_email(p, st),
            "14": t["web_fmt"].format(c.domain) if t["web"] else ""}


def memo(rng, when):
    text = rng.choice(MEMOS).format(y=when.year, m=when.month, d=when.day, fam=rng.choice(FAMILIES)[0][0])
    return to_full(text) if rng.random() < 0.2 else text


def new_card(p, st, lang, when, rng):
    """One physical card; its printed text is fixed, every scan of it adds its own slips."""
    fields = render_ja(p, st, rng) if lang == "ja" else render_en(p, st, rng)
    if lang == "ja" and rng.random() < 0.12:
        fields["15"] = memo(rng, when)
    card = NS(state=st, lang=lang, fields={k: v for k, v in fields.items() if v})
    p.cards.append(card)
    return card


# ---------------------------------------------------------------- OCR slips

SWAPS = [(a, b) for pair in "ー一 口ロ 力カ 工エ 夕タ 二ニ 八ハ へヘ ぺペ 卜ト 0O 1l 1I 5S 8B .,".split()
         for a, b in (pair, pair[::-1])]
SWAPS += [("rn", "m"), ("m", "rn"), ("-", "ー"), ("-", "一"), ("髙", "高"), ("﨑", "崎"), ("邊", "辺"),
          ("邉", "辺"), ("齋", "斎"), ("澤", "沢"), ("國", "国"), ("濱", "浜"), ("ば", "は"), ("が", "か"),
          ("ざ", "さ"), ("だ", "た"), ("ッ", "ツ"), ("ョ", "ヨ"), ("ュ", "ユ"), ("ャ", "ヤ")]
LABELS = {"10": ("TEL ", "Tel. ", "TEL:", "T "), "11": ("FAX ", "Fax. ", "F "), "12": ("携帯 ", "Mobile ", "M ")}


def slip_confuse(v, rng, key):
    options = [(a, b) for a, b in SWAPS if a in v]
    if not options:
        return v
    a, b = rng.choice(options)
    at = rng.choice([i for i in range(len(v)) if v.startswith(a, i)])
    return v[:at] + b + v[at + len(a):]


def slip_drop(v, rng, key):
    at = rng.choice([i for i, ch in enumerate(v) if not ch.isspace()])
    return v[:at] + v[at + 1:]


def slip_digit(v, rng, key):
    spots = [i for i, ch in enumerate(v) if to_half(ch) in DIGITS]
    if not spots:
        return v
    at = rng.choice(spots)
    digit = rng.choice([d for d in DIGITS if d != to_half(v[at])])
    return v[:at] + (digit if v[at] in DIGITS else to_full(digit)) + v[at + 1:]


def slip_char(v, rng, key):
    spots = [i for i, ch in enumerate(v) if ch.isascii() and ch.isalnum()]
    if not spots:
        return v
    at = rng.choice(spots)
    return v[:at] + rng.choice(DIGITS if v[at].isdigit() else "abcdefghijklmnopqrstuvwxyz") + v[at + 1:]


def slip_spaces(v, rng, key):
    spaces = [i for i, ch in enumerate(v) if ch in " \u3000"]
    if spaces and rng.random() < 0.6:
        at = rng.choice(spaces)
        return v[:at] + v[at + 1:]
    at = rng.randint(1, max(1, len(v) - 1))
    return v[:at] + rng.choice((" ", " ", "\u3000")) + v[at:]


def slip_width(v, rng, key):
    if rng.random() < 0.5:
        return to_half(v) if v != to_half(v) else to_full(v)
    at = rng.randrange(len(v))
    ch = v[at]
    return v[:at] + (to_half(ch) if ch != to_half(ch) else to_full(ch)) + v[at + 1:]


def slip_case(v, rng, key):
    return rng.choice((v.upper(), v.capitalize(), v[:1].upper() + v[1:]))


def slip_label(v, rng, key):
    return rng.choice(LABELS[key]) + v


TEXT_SLIPS = (slip_confuse, slip_spaces, slip_width, slip_drop)
PHONE_SLIPS = (slip_digit, slip_digit, slip_drop, slip_confuse, slip_width, slip_spaces, slip_label)
MAIL_SLIPS = (slip_char, slip_drop, slip_confuse, slip_case)
SLIPS = {"7": (slip_digit, slip_width, slip_confuse), "8": TEXT_SLIPS + (slip_digit,),
         "10": PHONE_SLIPS, "11": PHONE_SLIPS, "12": PHONE_SLIPS, "13": MAIL_SLIPS, "14": MAIL_SLIPS}


def scan(fields, rng):
    """OCR output for one scan: a few slips and now and then a field missed."""
    quality = rng.choice((0.3, 0.7, 1.0, 1.0, 1.5, 2.5))
    out = {}
    for key, value in fields.items():
        if key != "1" and rng.random() < 0.015 * quality:
            continue
        while rng.random() < 0.03 * quality:
            value = rng.choice(SLIPS.get(key, TEXT_SLIPS))(value, rng, key)
        if value.strip():
            out[key] = value
    return out


# ---------------------------------------------------------------- collection


def gap_days(kind, rng):
    if kind == "rescan":
        return 1 + rng.expovariate(1 / 250)
    if kind == "newer":
        return 120 + rng.expovariate(1 / 500)
    if kind == "english":  # usually the back of the card, scanned right after the front
        return 0.003 if rng.random() < 0.7 else 1 + rng.expovariate(1 / 200)
    return 300 + rng.expovariate(1 / 700)


def office_hours(day, rng):
    """A moment on the given day between 9:00 and 19:00 Japan time."""
    return START + timedelta(days=int(day), minutes=rng.randint(0, 600))


def plan_times(kinds, rng):
    """Scan times in order, squeezed into the eight-year window when a career runs long."""
    gaps = [gap_days(k, rng) for k in kinds[1:]]
    scale = min(1.0, WINDOW_DAYS * 0.95 / sum(gaps)) if gaps else 1.0
    day = rng.uniform(0, WINDOW_DAYS - sum(gaps) * scale)
    times = [office_hours(day, rng)]
    for gap in gaps:
        day += gap * scale
        later = times[-1] + timedelta(minutes=rng.randint(1, 10))
        times.append(later if gap < 1 else max(later, office_hours(day, rng)))
    return times


def make_person(w, pid, rng):
    p = NS(pid=pid, style=romaji_style(rng), cards=[], scans=[])
    company = name_person(w, p, rng) or pick_company(w, rng)
    p.company0 = company
    kinds = ["first"] + rng.choices(KINDS, (30, 33, 20, 17), k=rng.choices((0, 1, 2, 3), (78, 14, 6, 2))[0])
    first_lang = "en" if rng.random() < 0.05 else "ja"
    # Someone who changes companies is recognisable by what they take along.
    moves = "new_company" in kinds
    keeps = pick(rng, (("mobile", 65), ("email", 15), ("both", 20))) if moves else ""
    p.mobile = new_mobile(w, rng) if keeps in ("mobile", "both") or (not moves and rng.random() < 0.15) else None
    p.personal_email = (personal_email(w, p, rng)
                        if keeps in ("email", "both") or (not moves and rng.random() < 0.03) else None)
    p.force_reading = "english" in kinds or first_lang == "en"
    st = None
    for kind, when in zip(kinds, plan_times(kinds, rng)):
        if kind == "first":
            st = join(w, p, company, rng)
            card = new_card(p, st, first_lang, when, rng)
        elif kind == "rescan":
            card = rng.choice(p.cards)
        elif kind == "english":
            sides = {c.lang: c for c in p.cards if c.state is st}
            card = (rng.choice(list(sides.values())) if len(sides) == 2
                    else new_card(p, st, "ja" if "en" in sides else "en", when, rng))
        elif kind == "newer":
            st = evolve(w, p, st, rng)
            card = new_card(p, st, "ja", when, rng)
        else:
            st = join(w, p, pick_company(w, rng, avoid=st["company"]), rng)
            card = new_card(p, st, "ja", when, rng)
        p.scans.append((when, card))
    return p


def pair_kind(a, b):
    if a.state["company"] is not b.state["company"]:
        return "new_company"
    if a.lang != b.lang:
        return "english"
    return "rescan" if a is b else "newer"


def negative_kind(bucket, a, b):
    (_, pa, ca), (_, pb, cb) = a, b
    if bucket == "name":
        return "namesake"
    if bucket in ("family", "given"):
        if (pa.fam == pb.fam and pb.giv in [g[0][0] for g in SIMILAR_GIVEN[pa.giv]]) or \
                (pa.giv == pb.giv and pb.fam in SIMILAR_FAMILY[pa.fam]):
            return "similar_name"
        if bucket == "family":
            return "namesake" if pa.giv == pb.giv else "same_family"
    return "shared_contact" if bucket in ("phone", "role") and ca is not cb else "colleague"


def find_negatives(entries):
    """Look-alike pairs of different people, keyed by one card of each."""
    buckets = defaultdict(list)
    for cid, p, card in entries:
        st = card.state
        company = st["company"]
        item = (cid, p, company)
        buckets["name", p.fam, p.giv].append(item)
        buckets["family", company.id, p.fam].append(item)
        buckets["given", company.id, p.giv].append(item)
        buckets["company", company.id].append(item)
        if not st["direct"]:
            buckets["phone", st["office"].main].append(item)
        if st["role"] and not p.personal_email:
            buckets["role", st["role"]].append(item)
    found = {}
    for key, items in buckets.items():
        firsts = {}
        for item in items:
            firsts.setdefault(item[1].pid, item)
        firsts = list(firsts.values())
        pairs = itertools.combinations(firsts, 2) if len(firsts) <= 12 else zip(firsts, firsts[1:])
        for a, b in pairs:
            why = negative_kind(key[0], a, b)
            person_pair = tuple(sorted((a[1].pid, b[1].pid)))
            if person_pair not in found or NEGATIVE_RANK[why] > NEGATIVE_RANK[found[person_pair][1]]:
                found[person_pair] = ("|".join(sorted((a[0], b[0]))), why)
    return dict(sorted(found.values()))


def generate(seed, people):
    rng = random.Random(seed)
    w = make_world(people, rng)
    for pid in range(people):
        w.people.append(make_person(w, pid, rng))
    scans = sorted(((when, p.pid, i, p, card) for p in w.people for i, (when, card) in enumerate(p.scans)),
                   key=lambda s: s[:3])
    width = max(6, len(str(len(scans))))
    cards, entries, own = [], [], defaultdict(list)
    for n, (when, pid, _, p, card) in enumerate(scans, 1):
        cid = f"c{n:0{width}d}"
        cards.append({"card": cid, "scanned": when.strftime("%Y-%m-%dT%H:%M:00Z"), "fields": scan(card.fields, rng)})
        entries.append((cid, p, card))
        own[pid].append((cid, card))
    persons, kinds = [], {}
    for mine in own.values():
        if len(mine) > 1:
            persons.append([cid for cid, _ in mine])
            for (a, ca), (b, cb) in itertools.combinations(mine, 2):
                kinds[f"{a}|{b}"] = pair_kind(ca, cb)
    negatives = find_negatives(entries)
    data = {"cards": cards, "persons": sorted(persons), "kinds": dict(sorted(kinds.items())),
            "negatives": negatives}
    by_kind, by_why = Counter(kinds.values()), Counter(negatives.values())
    summary = (f"seed {seed}: {len(cards)} cards, {len(persons)} persons with several cards; pairs "
               + " ".join(f"{k}={by_kind[k]}" for k in KINDS) + "; hard negatives "
               + " ".join(f"{k}={by_why[k]}" for k in NEGATIVE_RANK))
    return data, summary


# ---------------------------------------------------------------- self-check


def check():
    for seed in (1, 2, 3):
        data, summary = generate(seed, 1500)
        assert data == generate(seed, 1500)[0], "same seed must give the same collection"
        ids = [c["card"] for c in data["cards"]]
        assert len(set(ids)) == len(ids) and ids == sorted(ids)
        assert [c["scanned"] for c in data["cards"]] == sorted(c["scanned"] for c in data["cards"])
        for c in data["cards"]:
            assert c["fields"].get("1") and set(c["fields"]) <= {str(n) for n in range(1, 16)}
            assert all(isinstance(v, str) and v.strip() for v in c["fields"].values())
        grouped, pairs = set(), set()
        for group in data["persons"]:
            assert len(group) >= 2 and group == sorted(group)
            for cid in group:
                assert cid in ids and cid not in grouped, cid
                grouped.add(cid)
            pairs.update(f"{a}|{b}" for a, b in itertools.combinations(group, 2))
        assert set(data["kinds"]) == pairs
        assert set(data["kinds"].values()) == set(KINDS), summary
        assert set(data["negatives"].values()) == set(NEGATIVE_RANK), summary
        assert not pairs & set(data["negatives"])
        assert all(a < b for a, b in (k.split("|") for k in itertools.chain(data["kinds"], data["negatives"])))
        print(summary, file=sys.stderr)
    print("check ok", file=sys.stderr)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--people", type=int, default=2000)
    ap.add_argument("--out", help="JSON file to write (default: standard output)")
    ap.add_argument("--check", action="store_true", help="generate small sets and verify their consistency")
    args = ap.parse_args()
    if args.check:
        check()
        return
    began = time.monotonic()
    data, summary = generate(args.seed, args.people)
    if args.out:
        with open(args.out, "w", encoding="utf-8") as f:
            json.dump(data, f, ensure_ascii=False, indent=1)
    else:
        json.dump(data, sys.stdout, ensure_ascii=False, indent=1)
    print(f"{summary} ({time.monotonic() - began:.1f}s)", file=sys.stderr)


if __name__ == "__main__":
    main()
