<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name>Quillory</name>
    <message>
        <source> minutes</source>
        <translation> 分ごと</translation>
    </message>
    <message>
        <source> ms</source>
        <translation> ミリ秒</translation>
    </message>
    <message>
        <source>%1$@ ERROR: %2$@ (%3$@)</source>
        <translation>%1$@ エラー: %2$@ (%3$@)</translation>
    </message>
    <message>
        <source>%1$d of the %2$d items are in progress.</source>
        <translation>%2$d 件中 %1$d 件が処理中です。</translation>
    </message>
    <message>
        <source>%@ Completed.</source>
        <translation>%@ が完了しました。</translation>
    </message>
    <message>
        <source>%@ ERROR:</source>
        <translation>%@ エラー:</translation>
    </message>
    <message>
        <source>%@ Error</source>
        <translation>%@ のエラー</translation>
    </message>
    <message>
        <source>%@ is not an image file (jpg, jpeg, png, gif, bmp, tiff, tif or heic).</source>
        <translation>%@ は画像ファイル (jpg、jpeg、png、gif、bmp、tiff、tif、heic) ではありません。</translation>
    </message>
    <message>
        <source>%d of the items are in progress.</source>
        <translation>%d 件が処理中です。</translation>
    </message>
    <message>
        <source>&amp;Cards</source>
        <translation>名刺(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>ファイル(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>ヘルプ(&amp;H)</translation>
    </message>
    <message>
        <source>&amp;Quillory</source>
        <translation>Quillory(&amp;Q)</translation>
    </message>
    <message>
        <source>Accept any certificate from the request address's host</source>
        <translation>リクエスト先ホストの証明書をすべて受け入れる</translation>
    </message>
    <message>
        <source>Add downloaded cards to the address book</source>
        <translation>ダウンロードした名刺をアドレスブックに追加する</translation>
    </message>
    <message>
        <source>Address book group</source>
        <translation>アドレスブックのグループ</translation>
    </message>
    <message>
        <source>Advanced Preferences</source>
        <translation>詳細設定</translation>
    </message>
    <message>
        <source>Advanced Preferences…</source>
        <translation>詳細設定…</translation>
    </message>
    <message>
        <source>All the items are in progress.</source>
        <translation>すべての項目が処理中です。</translation>
    </message>
    <message>
        <source>Application</source>
        <translation>アプリケーション</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>明るさ</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Character set of export files</source>
        <translation>書き出しファイルの文字コード</translation>
    </message>
    <message>
        <source>Check for Updates…</source>
        <translation>アップデートを確認…</translation>
    </message>
    <message>
        <source>Check for a newer version at start</source>
        <translation>起動時に新しいバージョンを確認する</translation>
    </message>
    <message>
        <source>CheckAccount</source>
        <translation>アカウント確認</translation>
    </message>
    <message>
        <source>Choose Classification…</source>
        <translation>表示する分類を選択…</translation>
    </message>
    <message>
        <source>Classification</source>
        <translation>分類</translation>
    </message>
    <message>
        <source>Classifications</source>
        <translation>分類</translation>
    </message>
    <message>
        <source>Classify</source>
        <translation>分類する</translation>
    </message>
    <message>
        <source>Classify Selected Cards…</source>
        <translation>選択した名刺を分類…</translation>
    </message>
    <message>
        <source>Command failed on %1$d of the %2$d items.</source>
        <translation>%2$d 件中 %1$d 件でコマンドが失敗しました。</translation>
    </message>
    <message>
        <source>Command failed on %d of the items.</source>
        <translation>%d 件でコマンドが失敗しました。</translation>
    </message>
    <message>
        <source>Command failed on all the items.</source>
        <translation>すべての項目でコマンドが失敗しました。</translation>
    </message>
    <message>
        <source>Command failed on some of the items.</source>
        <translation>一部の項目でコマンドが失敗しました。</translation>
    </message>
    <message>
        <source>Command failed on the item.</source>
        <translation>コマンドが失敗しました。</translation>
    </message>
    <message>
        <source>Company</source>
        <translation>会社名</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>コントラスト</translation>
    </message>
    <message>
        <source>Convert full-width letters and digits to half-width</source>
        <translation>全角英数字を半角に変換する</translation>
    </message>
    <message>
        <source>Crop each card and reject scans with too much black area</source>
        <translation>名刺を切り抜き、黒い部分が多すぎるスキャンを取り除く</translation>
    </message>
    <message>
        <source>Disable black area checking next scan</source>
        <translation>次のスキャンで黒領域の確認をしない</translation>
    </message>
    <message>
        <source>Every</source>
        <translation>間隔</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>書き出し</translation>
    </message>
    <message>
        <source>Failed to access %@.</source>
        <translation>%@ にアクセスできませんでした。</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>検索</translation>
    </message>
    <message>
        <source>Found update</source>
        <translation>アップデートがあります</translation>
    </message>
    <message>
        <source>Gamma</source>
        <translation>ガンマ</translation>
    </message>
    <message>
        <source>Help page address</source>
        <translation>ヘルプページのアドレス</translation>
    </message>
    <message>
        <source>Highlight</source>
        <translation>ハイライト</translation>
    </message>
    <message>
        <source>Horizontal offset</source>
        <translation>水平オフセット</translation>
    </message>
    <message>
        <source>Ignore cards that exist only on the service</source>
        <translation>サービスにだけある名刺は取り込まない</translation>
    </message>
    <message>
        <source>Image quality (0 to 1)</source>
        <translation>画質 (0〜1)</translation>
    </message>
    <message>
        <source>Images (*.jpg *.jpeg *.png *.gif *.bmp *.tiff *.tif *.heic *.heif)</source>
        <translation>画像 (*.jpg *.jpeg *.png *.gif *.bmp *.tiff *.tif *.heic *.heif)</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>取り込み</translation>
    </message>
    <message>
        <source>Import Card Image</source>
        <translation>名刺画像の取り込み</translation>
    </message>
    <message>
        <source>Import Card Image…</source>
        <translation>名刺画像を取り込む…</translation>
    </message>
    <message>
        <source>Include the card image</source>
        <translation>名刺画像を含める</translation>
    </message>
    <message>
        <source>Insert cards face down, top edge first.</source>
        <translation>名刺を裏向きに、上端から差し込んでください。</translation>
    </message>
    <message>
        <source>Keep It</source>
        <translation>そのままにする</translation>
    </message>
    <message>
        <source>Log in</source>
        <translation>ログイン</translation>
    </message>
    <message>
        <source>Logged in to PELLUX (account %@).</source>
        <translation>PELLUX にログインしています (アカウント %@)。</translation>
    </message>
    <message>
        <source>Logged in to PELLUX.</source>
        <translation>PELLUX にログインしています。</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>氏名</translation>
    </message>
    <message>
        <source>The service address %@ uses plain HTTP to another computer, which would send your password unprotected. Use an https:// address, or set pelluxAllowPlainHttpToRemoteHost to allow it.</source>
        <translation>サービスのアドレス %@ は別のコンピュータへの暗号化されない HTTP です。パスワードが保護されずに送られるため、送信しませんでした。https:// のアドレスを使うか、pelluxAllowPlainHttpToRemoteHost を設定して許可してください。</translation>
    </message>
    <message>
        <source>Saving the Card List</source>
        <translation>名刺リストの保存</translation>
    </message>
    <message>
        <source>%d image file(s) that no card refers to were moved to %@.</source>
        <translation>どの名刺からも参照されていない画像ファイル %d 個を %@ に移動しました。</translation>
    </message>
    <message>
        <source>Network access failed.</source>
        <translation>ネットワークにアクセスできませんでした。</translation>
    </message>
    <message>
        <source>No account.</source>
        <translation>アカウントがありません。</translation>
    </message>
    <message>
        <source>No card selected</source>
        <translation>名刺が選択されていません</translation>
    </message>
    <message>
        <source>No item for command.</source>
        <translation>対象の項目がありません。</translation>
    </message>
    <message>
        <source>No scanner</source>
        <translation>スキャナなし</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>PELLUX internal error.</source>
        <translation>PELLUX の内部エラーです。</translation>
    </message>
    <message>
        <source>PELLUX responded error: %d.</source>
        <translation>PELLUX がエラーを返しました: %d。</translation>
    </message>
    <message>
        <source>PELLUX response does not have required parameter: %@.</source>
        <translation>PELLUX の応答に必要な項目 %@ がありません。</translation>
    </message>
    <message>
        <source>PELLUX service</source>
        <translation>PELLUX サービス</translation>
    </message>
    <message>
        <source>Parsing response body failed.</source>
        <translation>応答を読み取れませんでした。</translation>
    </message>
    <message>
        <source>Parsing response body failed: %s</source>
        <translation>応答を読み取れませんでした: %s</translation>
    </message>
    <message>
        <source>Parsing response body failed: %s, %s</source>
        <translation>応答を読み取れませんでした: %s, %s</translation>
    </message>
    <message>
        <source>Paste Card Image</source>
        <translation>名刺画像を貼り付け</translation>
    </message>
    <message>
        <source>Pause before reading a card</source>
        <translation>名刺を読む前の待ち時間</translation>
    </message>
    <message>
        <source>Please Log in PELLUX</source>
        <translation>PELLUX にログインしてください</translation>
    </message>
    <message>
        <source>Please log in PELLUX.</source>
        <translation>PELLUX にログインしてください。</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>環境設定</translation>
    </message>
    <message>
        <source>Preferences…</source>
        <translation>環境設定…</translation>
    </message>
    <message>
        <source>Quillory Help</source>
        <translation>Quillory ヘルプ</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>終了</translation>
    </message>
    <message>
        <source>Quit and Download</source>
        <translation>終了してダウンロード</translation>
    </message>
    <message>
        <source>Regist</source>
        <translation>登録</translation>
    </message>
    <message>
        <source>Request address</source>
        <translation>リクエストのアドレス</translation>
    </message>
    <message>
        <source>Reset Scanner Settings</source>
        <translation>スキャナ設定を初期値に戻す</translation>
    </message>
    <message>
        <source>Resolution (dpi)</source>
        <translation>解像度 (dpi)</translation>
    </message>
    <message>
        <source>Rotation of new cards</source>
        <translation>新しい名刺の回転</translation>
    </message>
    <message>
        <source>Scan length (inches)</source>
        <translation>読み取りの長さ (インチ)</translation>
    </message>
    <message>
        <source>Scan width (inches)</source>
        <translation>読み取りの幅 (インチ)</translation>
    </message>
    <message>
        <source>Scanned</source>
        <translation>スキャン日時</translation>
    </message>
    <message>
        <source>Scanner</source>
        <translation>スキャナ</translation>
    </message>
    <message>
        <source>Scanner Initialization</source>
        <translation>スキャナの初期化</translation>
    </message>
    <message>
        <source>Scanner access failed: %1$@ = %2$d(%3$x) / %4$s = %5ld(%6$lx).</source>
        <translation>スキャナにアクセスできませんでした: %1$@ = %2$d(%3$x) / %4$s = %5$ld(%6$lx)。</translation>
    </message>
    <message>
        <source>Scanner access failed: connection lost.</source>
        <translation>スキャナにアクセスできませんでした: 接続が切れました。</translation>
    </message>
    <message>
        <source>Scanner connected</source>
        <translation>スキャナ接続中</translation>
    </message>
    <message>
        <source>Scanning</source>
        <translation>スキャン</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>検索</translation>
    </message>
    <message>
        <source>Service addresses</source>
        <translation>サービスのアドレス</translation>
    </message>
    <message>
        <source>Service base address</source>
        <translation>サービスの基本アドレス</translation>
    </message>
    <message>
        <source>Set Aside</source>
        <translation>別名で保管する</translation>
    </message>
    <message>
        <source>Set it aside to start a new card list? It is kept beside the new one.</source>
        <translation>このファイルを別名で保管して新しい名刺リストを始めますか? 元のファイルはそのまま残ります。</translation>
    </message>
    <message>
        <source>Shadow</source>
        <translation>シャドウ</translation>
    </message>
    <message>
        <source>Show All Classifications</source>
        <translation>すべての分類を表示</translation>
    </message>
    <message>
        <source>Debug</source>
        <translation>デバッグ</translation>
    </message>
    <message>
        <source>Show Selected Cards as Text</source>
        <translation>選択した名刺をテキストで表示</translation>
    </message>
    <message>
        <source>Show errors of background work in alerts</source>
        <translation>バックグラウンド処理のエラーをダイアログで表示する</translation>
    </message>
    <message>
        <source>Some of the items are in progress.</source>
        <translation>一部の項目が処理中です。</translation>
    </message>
    <message>
        <source>Sort names and companies by their reading</source>
        <translation>氏名と会社名をよみがなで並べる</translation>
    </message>
    <message>
        <source>Start reading cards when the scanner is connected</source>
        <translation>スキャナを接続したら名刺の読み取りを始める</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>状態</translation>
    </message>
    <message>
        <source>Synchronise with the service regularly</source>
        <translation>定期的にサービスと同期する</translation>
    </message>
    <message>
        <source>System error: %@ failed: %ld(%lx).</source>
        <translation>システムエラー: %@ が失敗しました: %ld(%lx)。</translation>
    </message>
    <message>
        <source>Terminate</source>
        <translation>終了する</translation>
    </message>
    <message>
        <source>The card list cannot be read</source>
        <translation>名刺リストを読み込めません</translation>
    </message>
    <message>
        <source>This_Is_A_Test</source>
        <translation>選択した名刺のテキスト</translation>
    </message>
    <message>
        <source>Toolbar</source>
        <translation>ツールバー</translation>
    </message>
    <message>
        <source>Unexpected HTTP Content-Type: %@</source>
        <translation>予期しない HTTP Content-Type です: %@</translation>
    </message>
    <message>
        <source>Unexpected HTTP response: %ld: %@</source>
        <translation>予期しない HTTP 応答です: %ld: %@</translation>
    </message>
    <message>
        <source>Unknown update record type: %@</source>
        <translation>不明な更新の種類です: %@</translation>
    </message>
    <message>
        <source>Updates and help</source>
        <translation>アップデートとヘルプ</translation>
    </message>
    <message>
        <source>Upload new cards at once</source>
        <translation>新しい名刺をすぐにアップロードする</translation>
    </message>
    <message>
        <source>User page address</source>
        <translation>ユーザーページのアドレス</translation>
    </message>
    <message>
        <source>Version file address</source>
        <translation>バージョンファイルのアドレス</translation>
    </message>
    <message>
        <source>Vertical offset</source>
        <translation>垂直オフセット</translation>
    </message>
    <message>
        <source>You are using the current version.</source>
        <translation>最新のバージョンをお使いです。</translation>
    </message>
    <message>
        <source>Logging in to PELLUX is required to use PELLUX OCR.
Would you log in PELLUX now?</source>
        <translation>PELLUX OCR を使うには PELLUX へのログインが必要です。
今すぐログインしますか?</translation>
    </message>
    <message>
        <source>Logging in to PELLUX is required to use PELLUX OCR.
Would you log in PELLUX now?
Please regist if you do not have PELLUX account.</source>
        <translation>PELLUX OCR を使うには PELLUX へのログインが必要です。
今すぐログインしますか?
PELLUX アカウントをお持ちでない場合は登録してください。</translation>
    </message>
    <message>
        <source>The application may not work correctly.
Would you terminate the application now?</source>
        <translation>アプリケーションが正しく動作しない可能性があります。
今すぐ終了しますか?</translation>
    </message>
    <message>
        <source>Please connect the scanner correctly.</source>
        <translation>スキャナを正しく接続してください。</translation>
    </message>
    <message>
        <source>You can update your software. Would you like to quit and download the updater with your web browser?</source>
        <translation>新しいバージョンがあります。終了してウェブブラウザでダウンロードしますか?</translation>
    </message>
    <message>
        <source>Newly scanned item is classified into this selection, and only record that is classified into this selection will be displayed.</source>
        <translation>新しくスキャンした名刺はこの分類に入り、この分類の名刺だけが表示されます。</translation>
    </message>
    <message>
        <source>The card list %@ cannot be read (%@). It is kept as it is and nothing will be saved over it.</source>
        <translation>名刺リスト %@ を読み込めません (%@)。ファイルはそのまま残し、上書きしません。</translation>
    </message>
    <message>
        <source>Name (reading)</source>
        <translation>氏名のよみ</translation>
    </message>
    <message>
        <source>Company (reading)</source>
        <translation>会社名のよみ</translation>
    </message>
    <message>
        <source>Department</source>
        <translation>部署</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>役職</translation>
    </message>
    <message>
        <source>Postal code</source>
        <translation>郵便番号</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>住所</translation>
    </message>
    <message>
        <source>Building</source>
        <translation>建物</translation>
    </message>
    <message>
        <source>Phone</source>
        <translation>電話</translation>
    </message>
    <message>
        <source>Fax</source>
        <translation>FAX</translation>
    </message>
    <message>
        <source>Mobile</source>
        <translation>携帯電話</translation>
    </message>
    <message>
        <source>E-mail</source>
        <translation>メール</translation>
    </message>
    <message>
        <source>Web</source>
        <translation>ウェブ</translation>
    </message>
    <message>
        <source>Memo</source>
        <translation>メモ</translation>
    </message>
    <message>
        <source>Create an account</source>
        <translation>アカウントを作成</translation>
    </message>
    <message>
        <source>Forgot your password?</source>
        <translation>パスワードを変更</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>追加</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Deselect</source>
        <translation>選択解除</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>完了</translation>
    </message>
    <message>
        <source>Synchronizing</source>
        <translation>同期</translation>
    </message>
    <message>
        <source>Upload</source>
        <translation>アップロード</translation>
    </message>
    <message>
        <source>Status_Created</source>
        <translation>作成</translation>
    </message>
    <message>
        <source>Status_Scanned</source>
        <translation>スキャン済み</translation>
    </message>
    <message>
        <source>Status_Uploading</source>
        <translation>アップロード待ち</translation>
    </message>
    <message>
        <source>Status_Uploaded</source>
        <translation>アップロード済み</translation>
    </message>
    <message>
        <source>Status_Digitizing</source>
        <translation>データ化中</translation>
    </message>
    <message>
        <source>Status_Digitized</source>
        <translation>データ化済み</translation>
    </message>
    <message>
        <source>Status_Rejected</source>
        <translation>データ化不可</translation>
    </message>
    <message>
        <source>Status_Deleted</source>
        <translation>削除済み</translation>
    </message>
    <message>
        <source>Status_Downloaded</source>
        <translation>ダウンロード済み</translation>
    </message>
    <message>
        <source>Scanner polling stoppted.</source>
        <translation>連続読み取りを停止しました。</translation>
    </message>
    <message>
        <source>_PELLUX_ERROR_102</source>
        <translation>メールアドレスまたはパスワードが違います (%d)。</translation>
    </message>
    <message>
        <source>_PELLUX_ERROR_121</source>
        <translation>この名刺はすでにサービスにあります (%d)。</translation>
    </message>
    <message>
        <source>_PELLUX_ERROR_122</source>
        <translation>この名刺はサービスにもうありません (%d)。</translation>
    </message>
    <message>
        <source>_PELLUX_ERROR_301</source>
        <translation>サービス内部の接続に失敗しました。しばらくしてからやり直してください (%d)。</translation>
    </message>
    <message>
        <source>_PELLUX_ERROR_311</source>
        <translation>サービスがこのコマンドに対応していません (%d)。</translation>
    </message>
    <message>
        <source>_FORMAT_CONTACTXML_LANG</source>
        <translation>ja</translation>
    </message>
    <message>
        <source>Scanned image has too much blank area.</source>
        <translation>スキャンした画像に黒い部分が多すぎます。</translation>
    </message>
    <message>
        <source>Scanner already opened: %p/%p.</source>
        <translation>スキャナはすでに開かれています: %p/%p。</translation>
    </message>
    <message>
        <source>Scanner already working: %p/%d.</source>
        <translation>スキャナはすでに動作中です: %p/%d。</translation>
    </message>
    <message>
        <source>Scanner termination has been timed out.</source>
        <translation>スキャナの停止がタイムアウトしました。</translation>
    </message>
    <message>
        <source>Scanner already opened: %@.</source>
        <translation>スキャナはすでに開かれています: %@。</translation>
    </message>
    <message>
        <source>Scanner not opened.</source>
        <translation>スキャナが開かれていません。</translation>
    </message>
    <message>
        <source>Scanner already working: %@.</source>
        <translation>スキャナはすでに動作中です: %@。</translation>
    </message>
    <message>
        <source>Scanner not working: %@.</source>
        <translation>スキャナは動作していません: %@。</translation>
    </message>
    <message>
        <source>Monitoring scanner already running: %p/%p/%p/%08x/%08x.</source>
        <translation>スキャナの監視はすでに動作中です: %p/%p/%p/%08x/%08x。</translation>
    </message>
    <message>
        <source>%@ was not added: the card list is not loaded yet.</source>
        <translation>%@ は追加されませんでした: 名刺リストがまだ読み込まれていません。</translation>
    </message>
    <message>
        <source>%@ was not added: the card list cannot be read. Set it aside (&quot;Set Aside&quot;, or quillory-cli recover) to add cards.</source>
        <translation>%@ は追加されませんでした: 名刺リストを読み込めません。名刺を追加するには、リストを退避してください(「退避」、または quillory-cli recover)。</translation>
    </message>
    <message>
        <source>The scanned card</source>
        <translation>読み取った名刺</translation>
    </message>
    <message>
        <source>Creating Item</source>
        <translation>項目の作成</translation>
    </message>
    <message>
        <source>Scanner Access</source>
        <translation>スキャナへのアクセス</translation>
    </message>
    <message>
        <source>Scanner Reading</source>
        <translation>スキャナ読み取り</translation>
    </message>
    <message>
        <source>Scanner Calibration</source>
        <translation>スキャナのキャリブレーション</translation>
    </message>
    <message>
        <source>Scanner Cleaning</source>
        <translation>スキャナのクリーニング</translation>
    </message>
    <message>
        <source>Stopping the Scanner</source>
        <translation>スキャナの停止</translation>
    </message>
    <message>
        <source>Waiting a card</source>
        <translation>名刺を待っています</translation>
    </message>
    <message>
        <source>Please insert a business card into the scanner.</source>
        <translation>名刺をスキャナに差し込んでください。</translation>
    </message>
    <message>
        <source>Calibration is required</source>
        <translation>キャリブレーションが必要です</translation>
    </message>
    <message>
        <source>Calibration is required before scanning cards.
Would you like to start calibration now?</source>
        <translation>名刺を読み取る前にキャリブレーションが必要です。
今すぐキャリブレーションを始めますか?</translation>
    </message>
    <message>
        <source>Calibration</source>
        <translation>キャリブレーション</translation>
    </message>
    <message>
        <source>Scanner Connected.</source>
        <translation>スキャナが接続されました。</translation>
    </message>
    <message>
        <source>Scanner Disconnected.</source>
        <translation>スキャナが切断されました。</translation>
    </message>
    <message>
        <source>Scanner polling started.</source>
        <translation>連続読み取りを開始しました。</translation>
    </message>
    <message>
        <source>Please make a attention to sides</source>
        <translation>名刺の向きにご注意ください</translation>
    </message>
    <message>
        <source>Please set the printed aspect of card lower when insert the card to the scanner.</source>
        <translation>名刺は印刷面を下にしてスキャナに差し込んでください。</translation>
    </message>
    <message>
        <source>The scanned image could not be read.</source>
        <translation>読み取った画像を読み込めませんでした。</translation>
    </message>
    <message>
        <source>%@ ...</source>
        <translation>%@ ...</translation>
    </message>
    <message>
        <source>Scanner is disconnected.</source>
        <translation>スキャナは接続されていません。</translation>
    </message>
    <message>
        <source>Scanner is disconnected. Please connect the scanner.</source>
        <translation>スキャナは接続されていません。スキャナを接続してください。</translation>
    </message>
    <message>
        <source>Scanner is working and uploading.</source>
        <translation>スキャナは動作中で、アップロード中です。</translation>
    </message>
    <message>
        <source>Scanner is working, and both of polling and uploading is on.</source>
        <translation>スキャナは動作中で、連続読み取りとアップロードが有効です。</translation>
    </message>
    <message>
        <source>Scanner is working.</source>
        <translation>スキャナは動作中です。</translation>
    </message>
    <message>
        <source>Scanner is working. and polling is on.</source>
        <translation>スキャナは動作中で、連続読み取りが有効です。</translation>
    </message>
    <message>
        <source>Scanner is connected.</source>
        <translation>スキャナは接続されています。</translation>
    </message>
    <message>
        <source>Scanner is connected, but polling is off.</source>
        <translation>スキャナは接続されていますが、連続読み取りはオフです。</translation>
    </message>
    <message>
        <source>Auto Scan</source>
        <translation>連続読み取り</translation>
    </message>
    <message>
        <source>Stop auto scanning.</source>
        <translation>連続読み取りを停止します。</translation>
    </message>
    <message>
        <source>Start auto scanning.</source>
        <translation>連続読み取りを開始します。</translation>
    </message>
    <message>
        <source>The application is quitting.</source>
        <translation>アプリケーションを終了しています。</translation>
    </message>
    <message>
        <source>Test Scan</source>
        <translation>テストスキャン</translation>
    </message>
    <message>
        <source>&amp;Scanner</source>
        <translation>スキャナ(&amp;S)</translation>
    </message>
    <message>
        <source>Read One Card</source>
        <translation>名刺を1枚読み取る</translation>
    </message>
    <message>
        <source>Stop Scanner</source>
        <translation>スキャナを停止</translation>
    </message>
    <message>
        <source>Calibrate Scanner…</source>
        <translation>スキャナのキャリブレーション…</translation>
    </message>
    <message>
        <source>Clean Scanner…</source>
        <translation>スキャナのクリーニング…</translation>
    </message>
    <message>
        <source>Read Card</source>
        <translation>読み取り</translation>
    </message>
    <message>
        <source>The scanner setting %@ is %@, which the scanner cannot do (it takes %@). Change it in the settings (quillory-cli config %@ VALUE, or --unset for the default).</source>
        <translation>スキャナの設定 %@ は %@ ですが、スキャナはこの値に対応していません(%@)。設定で変更してください(quillory-cli config %@ 値、既定値に戻すには --unset)。</translation>
    </message>
    <message>
        <source>200, 300, 400 or 600</source>
        <translation>200、300、400、600 のいずれか</translation>
    </message>
    <message>
        <source>%@ to %@</source>
        <translation>%@ から %@ まで</translation>
    </message>
    <message>
        <source>GetFileList</source>
        <translation>ファイル一覧の取得</translation>
    </message>
    <message>
        <source>GetFileData</source>
        <translation>データの取得</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>ReUpload</source>
        <translation>再アップロード</translation>
    </message>
    <message>
        <source>PelluxReport</source>
        <translation>誤りの報告</translation>
    </message>
    <message>
        <source>Conflicted accountID: %@/%@</source>
        <translation>アカウントIDが一致しません: %@/%@</translation>
    </message>
    <message>
        <source>Missing parameter: %@</source>
        <translation>パラメータがありません: %@</translation>
    </message>
    <message>
        <source>Already uploaded.</source>
        <translation>アップロード済みです。</translation>
    </message>
    <message>
        <source>Not uploaded.</source>
        <translation>アップロードされていません。</translation>
    </message>
    <message>
        <source>Already deleted.</source>
        <translation>削除済みです。</translation>
    </message>
    <message>
        <source>Not digitized.</source>
        <translation>データ化されていません。</translation>
    </message>
    <message>
        <source>Not downloaded.</source>
        <translation>ダウンロードされていません。</translation>
    </message>
    <message>
        <source>Not deleted.</source>
        <translation>削除されていません。</translation>
    </message>
    <message>
        <source>Already reported.</source>
        <translation>報告済みです。</translation>
    </message>
    <message>
        <source>The scanner is attached, but this user may not use it: the udev rule that gives the logged-in user access to the TS860 is missing. Install it (sudo cp resources/udev/70-quillory-ts860.rules /etc/udev/rules.d/ from Quillory's source, or sudo cmake --install), run sudo udevadm control --reload, and plug the scanner in again.</source>
        <translation>スキャナは接続されていますが、このユーザーは使用できません。ログイン中のユーザーに TS860 へのアクセスを許可する udev ルールがありません。ルールをインストールし(Quillory のソースから sudo cp resources/udev/70-quillory-ts860.rules /etc/udev/rules.d/、または sudo cmake --install)、sudo udevadm control --reload を実行して、スキャナを接続し直してください。</translation>
    </message>
    <message>
        <source>Exporting to the address book is not available yet; the cards stay marked for it.</source>
        <translation>アドレスブックへの書き出しはまだ利用できません。名刺には書き出しの印が残ります。</translation>
    </message>
    <message>
        <source>No Job function: %@</source>
        <translation>ジョブ関数がありません: %@</translation>
    </message>
    <message>
        <source>PELLUX</source>
        <translation>PELLUX</translation>
    </message>
    <message>
        <source>Stop auto synchronizing.</source>
        <translation>自動同期を停止します。</translation>
    </message>
    <message>
        <source>Start auto synchronizing.</source>
        <translation>自動同期を開始します。</translation>
    </message>
    <message>
        <source>Not uploading.</source>
        <translation>アップロード待ちではありません。</translation>
    </message>
    <message>
        <source>Ser&amp;vice</source>
        <translation>サービス(&amp;V)</translation>
    </message>
    <message>
        <source>Synchronize</source>
        <translation>同期</translation>
    </message>
    <message>
        <source>Synchronize Everything</source>
        <translation>すべてを同期</translation>
    </message>
    <message>
        <source>Auto Sync</source>
        <translation>自動同期</translation>
    </message>
    <message>
        <source>Upload Selected Cards</source>
        <translation>選択した名刺をアップロード</translation>
    </message>
    <message>
        <source>Download Selected Cards</source>
        <translation>選択した名刺をダウンロード</translation>
    </message>
    <message>
        <source>Delete Selected Cards from the Service</source>
        <translation>選択した名刺をサービスから削除</translation>
    </message>
    <message>
        <source>Cancel Uploading</source>
        <translation>アップロードを取り消す</translation>
    </message>
    <message>
        <source>Cancel PELLUX Uploading</source>
        <translation>PELLUX へのアップロードの取り消し</translation>
    </message>
    <message>
        <source>List Files on the Service</source>
        <translation>サービス上のファイル一覧</translation>
    </message>
    <message>
        <source>Changed</source>
        <translation>変更されたもの</translation>
    </message>
    <message>
        <source>Forget What Was Listed</source>
        <translation>一覧の取得位置をリセット</translation>
    </message>
    <message>
        <source>Sync</source>
        <translation>同期</translation>
    </message>
    <message>
        <source>The service is not available.</source>
        <translation>サービスは利用できません。</translation>
    </message>
    <message>
        <source>No field selected</source>
        <translation>項目が選択されていません</translation>
    </message>
    <message>
        <source>Please select one or more errord field and try again.</source>
        <translation>誤りのある項目を1つ以上選択して、もう一度お試しください。</translation>
    </message>
    <message>
        <source>Report Wrong Fields…</source>
        <translation>誤りのある項目を報告…</translation>
    </message>
    <message>
        <source>Have the Card Read Again…</source>
        <translation>名刺を読み直してもらう…</translation>
    </message>
    <message>
        <source>Ignore Card State Refusals</source>
        <translation>名刺の状態による拒否を無視</translation>
    </message>
    <message>
        <source>Report Wrong Fields</source>
        <translation>誤りのある項目の報告</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>送信</translation>
    </message>
    <message>
        <source>Mark the fields the service read wrongly.</source>
        <translation>サービスが誤って読み取った項目に印を付けてください。</translation>
    </message>
    <message>
        <source>_FORMAT_Building_Address</source>
        <translation>%2$@ %1$@</translation>
    </message>
    <message>
        <source>%1$@ Completed; %2$d characters the file's encoding cannot hold were written as a similar character or as "?".</source>
        <translation>%1$@ 完了。ファイルの文字コードで表せない %2$d 文字を近い文字または「?」として書き出しました。</translation>
    </message>
    <message>
        <source>Export(%@)</source>
        <translation>書き出し(%@)</translation>
    </message>
    <message>
        <source>No Export function for type: %@</source>
        <translation>この形式の書き出し機能はありません: %@</translation>
    </message>
    <message>
        <source>Exporting is not available.</source>
        <translation>書き出しは利用できません。</translation>
    </message>
    <message>
        <source>Cards</source>
        <translation>名刺</translation>
    </message>
    <message>
        <source>All Cards…</source>
        <translation>すべての名刺…</translation>
    </message>
    <message>
        <source>Selected Cards…</source>
        <translation>選択した名刺…</translation>
    </message>
    <message>
        <source>All Cards Not Yet Exported…</source>
        <translation>まだ書き出していないすべての名刺…</translation>
    </message>
    <message>
        <source>Selected Cards Not Yet Exported…</source>
        <translation>選択した名刺のうち未書き出しのもの…</translation>
    </message>
    <message>
        <source>String encoding failed for %lu.</source>
        <translation>文字コードの変換に失敗しました (%lu)。</translation>
    </message>
    <message>
        <source>Address Book</source>
        <translation>アドレス帳</translation>
    </message>
    <message>
        <source>All Cards</source>
        <translation>すべての名刺</translation>
    </message>
    <message>
        <source>Selected Cards</source>
        <translation>選択した名刺</translation>
    </message>
    <message>
        <source>All Cards Not Yet Exported</source>
        <translation>まだ書き出していないすべての名刺</translation>
    </message>
    <message>
        <source>Selected Cards Not Yet Exported</source>
        <translation>選択した名刺のうち未書き出しのもの</translation>
    </message>
    <message>
        <source>ABAddressBook %@ failed.</source>
        <translation>アドレス帳の操作 (%@) に失敗しました。</translation>
    </message>
    <message>
        <source>exportToAddressbook</source>
        <translation>アドレス帳への書き出し</translation>
    </message>
    <message>
        <source>Copy Cards as Text</source>
        <translation>名刺をテキストとしてコピー</translation>
    </message>
    <message>
        <source>Copy Image Files</source>
        <translation>画像ファイルをコピー</translation>
    </message>
    <message>
        <source>Turn Left</source>
        <translation>左に回転</translation>
    </message>
    <message>
        <source>Turn Right</source>
        <translation>右に回転</translation>
    </message>
    <message>
        <source>Half Turn</source>
        <translation>180度回転</translation>
    </message>
    <message>
        <source>Delete Cards</source>
        <translation>名刺を削除</translation>
    </message>
    <message>
        <source>Delete Cards Even If on the Service</source>
        <translation>サービス上にある名刺も削除</translation>
    </message>
    <message>
        <source>Delete %d cards?</source>
        <translation>%d 枚の名刺を削除しますか?</translation>
    </message>
    <message>
        <source>The cards and their images are deleted from this computer.</source>
        <translation>名刺とその画像がこのコンピュータから削除されます。</translation>
    </message>
    <message>
        <source>Delete Item</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>編集</translation>
    </message>
    <message>
        <source>The card is still with the service: its answer may turn the image again.</source>
        <translation>この名刺はサービスで処理中です。サービスの結果で画像が再び回転することがあります。</translation>
    </message>
    <message>
        <source>The card commands are not available.</source>
        <translation>名刺の操作は利用できません。</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>すべてを選択</translation>
    </message>
    <message>
        <source>Deselect All</source>
        <translation>選択を解除</translation>
    </message>
    <message>
        <source>No name</source>
        <translation>名前なし</translation>
    </message>
    <message>
        <source>Service Help Page</source>
        <translation>サービスのヘルプページ</translation>
    </message>
    <message>
        <source>Show All</source>
        <translation>すべて表示</translation>
    </message>
    <message>
        <source>%1 of %2 cards</source>
        <translation>%2 枚中 %1 枚</translation>
    </message>
    <message>
        <source>search “%1”</source>
        <translation>検索「%1」</translation>
    </message>
    <message>
        <source>, </source>
        <translation>、</translation>
    </message>
    <message>
        <source>The pasted picture</source>
        <translation>貼り付けた画像</translation>
    </message>
    <message>
        <source>%@ is not an image.</source>
        <translation>%@ は画像ではありません。</translation>
    </message>
    <message>
        <source>No keyring is available (the desktop's Secret Service), so the password was not stored: you are logged in only until Quillory ends.</source>
        <translation>キーリング（デスクトップの Secret Service）が使えないため、パスワードは保存されませんでした。ログインは Quillory を終了するまで有効です。</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>Log In…</source>
        <translation>ログイン…</translation>
    </message>
    <message>
        <source>Check Account</source>
        <translation>アカウントを確認</translation>
    </message>
    <message>
        <source>%d × %d pixels is larger than Quillory reads.</source>
        <translation>%d × %d ピクセルの画像は大きすぎて Quillory では読み込めません。</translation>
    </message>
    <message>
        <source>The scanner is in use by another program. Only one program can use it at a time: close the other program or stop its scanning, and try again.</source>
        <translation>スキャナは別のプログラムが使用中です。スキャナを使えるのは一度に一つのプログラムだけです。そのプログラムを終了するか読み取りを止めてから、もう一度お試しください。</translation>
    </message>
    <message>
        <source>The scanner is in use by another program (process %@). Only one program can use it at a time: close the other program or stop its scanning, and try again.</source>
        <translation>スキャナは別のプログラム (プロセス %@) が使用中です。スキャナを使えるのは一度に一つのプログラムだけです。そのプログラムを終了するか読み取りを止めてから、もう一度お試しください。</translation>
    </message>
    <message>
        <source>It is a HEIC photo, and this system has no decoder for them.</source>
        <translation>HEIC 形式の写真ですが、このシステムには HEIC を読むデコーダーがありません。</translation>
    </message>
    <message>
        <source>It is not an image Quillory can read.</source>
        <translation>Quillory が読める画像ではありません。</translation>
    </message>
    <message>
        <source>The image&apos;s data is damaged.</source>
        <translation>画像のデータが壊れています。</translation>
    </message>
    <message>
        <source>%@ was imported already (card %@); it is not imported again.</source>
        <translation>%@ は取り込み済みです (名刺 %@)。もう一度は取り込みません。</translation>
    </message>
    <message>
        <source>No TS860 scanner is connected. Plug it in, switch it on and try again.</source>
        <translation>TS860 スキャナが接続されていません。接続して電源を入れてから、もう一度お試しください。</translation>
    </message>
    <message>
        <source>Another program is uploading these cards; they show uploaded once it is done.</source>
        <translation>これらの名刺は別のプログラムがアップロード中です。終わるとアップロード済みと表示されます。</translation>
    </message>
    <message>
        <source>No card was found in %@.</source>
        <translation>%@ に名刺が見つかりませんでした。</translation>
    </message>
    <message>
        <source>Finding the cards in %@ (%d of %d)…</source>
        <translation>%@ の名刺を探しています (%d / %d)…</translation>
    </message>
    <message>
        <source>%@: 1 card imported.</source>
        <translation>%@: 名刺を 1 枚取り込みました。</translation>
    </message>
    <message>
        <source>%@: %d cards imported.</source>
        <translation>%@: 名刺を %d 枚取り込みました。</translation>
    </message>
    <message>
        <source>%1$d cards imported from %2$d files.</source>
        <translation>%2$d 個のファイルから名刺を %1$d 枚取り込みました。</translation>
    </message>
    <message>
        <source>The image could not be searched: %@</source>
        <translation>画像から名刺を探せませんでした: %@</translation>
    </message>
    <message>
        <source>It is a HEIC photo that could not be read: %@</source>
        <translation>HEIC 形式の写真ですが、読めませんでした: %@</translation>
    </message>
    <message>
        <source>%@ has no choice of source; leave out --source to scan with it.</source>
        <translation>%@ には読み取り元の選択がありません。--source を付けずにスキャンしてください。</translation>
    </message>
    <message>
        <source>%@ has no source “%@”; it takes ADF or Flatbed, or its own names: %@.</source>
        <translation>%@ には読み取り元「%@」がありません。ADF か Flatbed、またはスキャナー自身の名前 (%@) を指定してください。</translation>
    </message>
    <message>
        <source>%@ does not scan in %@; its modes are: %@.</source>
        <translation>%@ は%@でスキャンできません。使えるモード: %@。</translation>
    </message>
    <message>
        <source>none to choose from</source>
        <translation>選べるものはありません</translation>
    </message>
    <message>
        <source>%@ has no choice of resolution; leave out --resolution to scan with it.</source>
        <translation>%@ には解像度の選択がありません。--resolution を付けずにスキャンしてください。</translation>
    </message>
    <message>
        <source>%@ has no option “%@”. Its options are: %@.</source>
        <translation>%@ にはオプション「%@」がありません。使えるオプション: %@。</translation>
    </message>
    <message>
        <source>The option “%@” of %@ cannot be set now. The options that can: %@.</source>
        <translation>%2$@ のオプション「%1$@」は今は設定できません。設定できるオプション: %3$@。</translation>
    </message>
    <message>
        <source>The option “%@” of %@ holds a list of numbers, which Quillory does not set.</source>
        <translation>%2$@ のオプション「%1$@」は数値の並びで、Quillory からは設定しません。</translation>
    </message>
    <message>
        <source>%@ refused “%@” for its option “%@”: %@.</source>
        <translation>%1$@ はオプション「%3$@」の値「%2$@」を受け付けませんでした: %4$@。</translation>
    </message>
    <message>
        <source>%@ refused its option “%@”: %@.</source>
        <translation>%@ はオプション「%@」を受け付けませんでした: %@。</translation>
    </message>
    <message>
        <source>The option “%@” of %@ cannot be set.</source>
        <translation>%2$@ のオプション「%1$@」は設定できません。</translation>
    </message>
    <message>
        <source>yes or no</source>
        <translation>yes か no</translation>
    </message>
    <message>
        <source>a number from %@ to %@</source>
        <translation>%@ から %@ までの数</translation>
    </message>
    <message>
        <source>one of %@</source>
        <translation>%@ のいずれか</translation>
    </message>
    <message>
        <source>a text of at most %d bytes</source>
        <translation>%d バイトまでの文字列</translation>
    </message>
    <message>
        <source>a number</source>
        <translation>数</translation>
    </message>
    <message>
        <source>a whole number</source>
        <translation>整数</translation>
    </message>
    <message>
        <source>“%@” is not a value of the option “%@” of %@; it takes %@.</source>
        <translation>「%1$@」は %3$@ のオプション「%2$@」の値として使えません。使える値: %4$@。</translation>
    </message>
    <message>
        <source>%@ sent a page in a form Quillory does not know.</source>
        <translation>%@ から Quillory の知らない形式のページが送られてきました。</translation>
    </message>
    <message>
        <source>%@ sent a page with a sample depth Quillory does not read (it reads 1, 8 and 16 bits).</source>
        <translation>%@ から Quillory が読めない階調のページが送られてきました (読めるのは 1、8、16 ビットです)。</translation>
    </message>
    <message>
        <source>%@ announced a page of an impossible size.</source>
        <translation>%@ がありえない大きさのページを通知しました。</translation>
    </message>
    <message>
        <source>%@ announced a page larger than Quillory can take; scan at a lower resolution.</source>
        <translation>%@ が Quillory で扱えない大きさのページを通知しました。解像度を下げてスキャンしてください。</translation>
    </message>
    <message>
        <source>%@ sent more frames than a page has.</source>
        <translation>%@ から 1 ページより多いフレームが送られてきました。</translation>
    </message>
    <message>
        <source>%@ sent garbled data.</source>
        <translation>%@ から壊れたデータが送られてきました。</translation>
    </message>
    <message>
        <source>%@ sent a page larger than Quillory can take; scan at a lower resolution.</source>
        <translation>%@ から Quillory で扱えない大きさのページが送られてきました。解像度を下げてスキャンしてください。</translation>
    </message>
    <message>
        <source>%@ sent a page whose colours do not fit together.</source>
        <translation>%@ から色の組み合わせが合わないページが送られてきました。</translation>
    </message>
    <message>
        <source>%@ sent less of the page than it announced.</source>
        <translation>%@ から通知より短いページが送られてきました。</translation>
    </message>
    <message>
        <source>%@ sent an empty page.</source>
        <translation>%@ から空のページが送られてきました。</translation>
    </message>
    <message>
        <source>The search for scanners failed: %@.</source>
        <translation>スキャナーを探せませんでした: %@。</translation>
    </message>
    <message>
        <source>The scanner %@ failed: %@.</source>
        <translation>スキャナー %@ でエラーが起きました: %@。</translation>
    </message>
    <message>
        <source>Opening the scanner %@…</source>
        <translation>スキャナー %@ を開いています…</translation>
    </message>
    <message>
        <source>The scanner %@ has no feeder that tells when cards are put in, so Auto Scan cannot wait for them. Use Read One Card (Read Card on the toolbar) to scan what lies in it.</source>
        <translation>スキャナー %@ には名刺が置かれたことを知らせるフィーダーがないため、自動スキャンで待つことができません。置いたものは「名刺を1枚読み取る」(ツールバーの「名刺を読み取る」) でスキャンしてください。</translation>
    </message>
    <message>
        <source>Scanning page %d with %@…</source>
        <translation>%2$@ で %1$d ページ目をスキャンしています…</translation>
    </message>
    <message>
        <source>Finding the cards on page %d…</source>
        <translation>%d ページ目の名刺を探しています…</translation>
    </message>
    <message>
        <source>Waiting for cards in the feeder of %@…</source>
        <translation>%@ のフィーダーに名刺が置かれるのを待っています…</translation>
    </message>
    <message>
        <source>Cards are read with %@ from now on.</source>
        <translation>これからは %@ で名刺を読み取ります。</translation>
    </message>
    <message>
        <source>The scanner is still scanning; stop it first.</source>
        <translation>スキャナーはまだスキャン中です。先に止めてください。</translation>
    </message>
    <message>
        <source>Stopped; %d cards were stored.</source>
        <translation>停止しました。%d 枚の名刺を保存しました。</translation>
    </message>
    <message>
        <source>No card was found on the page from %@. Lay the cards face down with some space between them, and scan again.</source>
        <translation>%@ のページに名刺が見つかりませんでした。名刺を間を空けて下向きに置き、もう一度スキャンしてください。</translation>
    </message>
    <message>
        <source>Waiting for cards in %@.</source>
        <translation>%@ で名刺を待っています。</translation>
    </message>
    <message>
        <source>Auto Scan waits for cards in the feeder of %@.</source>
        <translation>自動スキャンは %@ のフィーダーに名刺が置かれるのを待っています。</translation>
    </message>
    <message>
        <source>Scanner: %@.</source>
        <translation>スキャナー: %@</translation>
    </message>
    <message>
        <source>Cards are read with %@; Scanner ▸ Scan With chooses another scanner.</source>
        <translation>%@ で名刺を読み取ります。ほかのスキャナーは「スキャナー ▸ 使うスキャナー」で選べます。</translation>
    </message>
    <message>
        <source>Scan With</source>
        <translation>使うスキャナー</translation>
    </message>
    <message>
        <source>not found now</source>
        <translation>今は見つかりません</translation>
    </message>
    <message>
        <source>TS860, not attached</source>
        <translation>TS860 (未接続)</translation>
    </message>
    <message>
        <source>Look for Scanners Again</source>
        <translation>スキャナーを探し直す</translation>
    </message>
    <message>
        <source>The scanner %@ is not there. Check that it is connected and switched on; "quillory-cli scanners" lists the scanners Quillory finds.</source>
        <translation>スキャナー %@ が見つかりません。接続されて電源が入っているか確かめてください。Quillory が見つけたスキャナーは "quillory-cli scanners" で一覧できます。</translation>
    </message>
    <message>
        <source>There is no paper in the feeder of %@. Put the cards in and scan again.</source>
        <translation>%@ のフィーダーに用紙がありません。名刺を入れてもう一度スキャンしてください。</translation>
    </message>
    <message>
        <source>The paper jammed in %@. Clear the jam and scan again.</source>
        <translation>%@ で紙づまりが起きました。詰まった紙を取り除いてもう一度スキャンしてください。</translation>
    </message>
    <message>
        <source>The cover of %@ is open. Close it and scan again.</source>
        <translation>%@ のカバーが開いています。閉じてもう一度スキャンしてください。</translation>
    </message>
    <message>
        <source>The scanner %@ is busy: another program is using it. Scan again once that program has finished with it.</source>
        <translation>スキャナー %@ はほかのプログラムが使用中です。そのプログラムが使い終わってからもう一度スキャンしてください。</translation>
    </message>
    <message>
        <source>The scanner %@ could not be read (an input/output error). Check its cable or network connection and scan again.</source>
        <translation>スキャナー %@ から読み取れませんでした (入出力エラー)。ケーブルかネットワークの接続を確かめて、もう一度スキャンしてください。</translation>
    </message>
    <message>
        <source>You may not use the scanner %@: the system denied access. Its permissions (or its password, for a network scanner) need to allow you.</source>
        <translation>スキャナー %@ を使う権限がありません。システムがアクセスを拒否しました。スキャナーのアクセス権 (ネットワークスキャナーならパスワード) を確かめてください。</translation>
    </message>
    <message>
        <source>The scan on %@ was stopped.</source>
        <translation>%@ でのスキャンを停止しました。</translation>
    </message>
    <message>
        <source>The scanner %@ ran out of memory. Scan at a lower resolution.</source>
        <translation>スキャナー %@ のメモリーが足りなくなりました。解像度を下げてスキャンしてください。</translation>
    </message>
    <message>
        <source>colour</source>
        <translation>カラー</translation>
    </message>
    <message>
        <source>grey</source>
        <translation>グレー</translation>
    </message>
    <message>
        <source>Merge</source>
        <translation>統合</translation>
    </message>
    <message>
        <source>Duplicate Cards</source>
        <translation>重複した名刺</translation>
    </message>
    <message>
        <source>Not the Same Person</source>
        <translation>別の人</translation>
    </message>
    <message>
        <source>%@ — %d cards</source>
        <translation>%@ — %d 枚</translation>
    </message>
    <message>
        <source>No two cards seem to be of one person.</source>
        <translation>同じ人の名刺は見つかりませんでした。</translation>
    </message>
    <message>
        <source>These cards seem to be one person's: %@.</source>
        <translation>これらの名刺は同じ人のものと思われます: %@。</translation>
    </message>
    <message>
        <source>Keep %@</source>
        <translation>%@ を残す</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>編集(&amp;E)</translation>
    </message>
    <message>
        <source>Undo Merge</source>
        <translation>統合を取り消す</translation>
    </message>
    <message>
        <source>Find Duplicates…</source>
        <translation>重複を探す…</translation>
    </message>
    <message>
        <source>Merge Cards</source>
        <translation>名刺の統合</translation>
    </message>
    <message>
        <source>No merge is left to undo.</source>
        <translation>取り消せる統合はありません。</translation>
    </message>
    <message>
        <source>e-mail one character apart</source>
        <translation>メールアドレスが 1 文字違い</translation>
    </message>
    <message>
        <source>mobile number one character apart</source>
        <translation>携帯番号が 1 文字違い</translation>
    </message>
    <message>
        <source>same address</source>
        <translation>住所が同じ</translation>
    </message>
    <message>
        <source>same company e-mail</source>
        <translation>会社の共用メールアドレスが同じ</translation>
    </message>
    <message>
        <source>same company</source>
        <translation>会社が同じ</translation>
    </message>
    <message>
        <source>same e-mail</source>
        <translation>メールアドレスが同じ</translation>
    </message>
    <message>
        <source>same fax number</source>
        <translation>FAX 番号が同じ</translation>
    </message>
    <message>
        <source>same mail domain</source>
        <translation>メールのドメインが同じ</translation>
    </message>
    <message>
        <source>same mobile number</source>
        <translation>携帯番号が同じ</translation>
    </message>
    <message>
        <source>same name and reading</source>
        <translation>氏名と読みが同じ</translation>
    </message>
    <message>
        <source>same name</source>
        <translation>氏名が同じ</translation>
    </message>
    <message>
        <source>same phone number</source>
        <translation>電話番号が同じ</translation>
    </message>
    <message>
        <source>same web site</source>
        <translation>Web サイトが同じ</translation>
    </message>
    <message>
        <source>the name in Latin letters as its reading</source>
        <translation>ローマ字の氏名が読みと一致</translation>
    </message>
    <message>
        <source>the name one character apart</source>
        <translation>氏名が 1 文字違い</translation>
    </message>
    <message>
        <source>same reading, the name one character apart</source>
        <translation>読みが同じで氏名が 1 文字違い</translation>
    </message>
    <message>
        <source>The password was not stored: the keyring (the desktop's Secret Service) is not available, or its prompt was cancelled. You are logged in only until Quillory ends.</source>
        <translation>パスワードは保存されませんでした。キーリング (デスクトップの Secret Service) が使えないか、その確認画面がキャンセルされました。ログインは Quillory を終了するまでです。</translation>
    </message>
    <message>
        <source>%@ (until Quillory ends: the password was not stored)</source>
        <translation>%@ (Quillory を終了するまで: パスワードは保存されていません)</translation>
    </message>
    <message>
        <source>Network access failed. Nothing answers at %@: the local Pellux service may not be running. Start it with quillory-ocr-server (scripts/run starts it), or check the service address in Preferences.</source>
        <translation>ネットワークにアクセスできませんでした。%@ から応答がありません。ローカルの Pellux サービスが起動していない可能性があります。quillory-ocr-server で起動するか (scripts/run は起動します)、環境設定のサービスのアドレスを確かめてください。</translation>
    </message>
    <message>
        <source>Network access failed. Nothing answers at %@: check the network connection, and the service address in Preferences.</source>
        <translation>ネットワークにアクセスできませんでした。%@ から応答がありません。ネットワークの接続と、環境設定のサービスのアドレスを確かめてください。</translation>
    </message>
    <message>
        <source>%@ is merged into another card already, or no longer in the list.</source>
        <translation>%@ はすでにほかの名刺に統合されているか、一覧にありません。</translation>
    </message>
    <message>
        <source>The fields of %@ changed after the merge; undoing it would lose those changes.</source>
        <translation>%@ の項目は統合の後に変更されています。統合を取り消すとその変更が失われます。</translation>
    </message>
    <message>
        <source>Scanned with %@ — cards stored: %d, pages read: %d.</source>
        <translation>%@ でスキャンしました — 保存した名刺: %d 枚、読み取ったページ: %d。</translation>
    </message>
</context>
</TS>
