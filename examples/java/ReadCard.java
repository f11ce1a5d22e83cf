// ReadCard.java - one card read through "idcard serve", Java 11 or newer, no
// libraries:  java ReadCard.java
//
// The service's address is IDCARD_SERVE (default http://127.0.0.1:17600). The
// token is IDCARD_TOKEN, else the token file the service made for this user:
// %LOCALAPPDATA%\recogn\idcard-serve.token on Windows, and on Linux, with the
// service under Wine, that file inside the Wine prefix (WINEPREFIX, default
// ~/.wine).
import java.io.IOException;
import java.net.URI;
import java.net.http.HttpClient;
import java.net.http.HttpRequest;
import java.net.http.HttpResponse;
import java.nio.file.Files;
import java.nio.file.Path;

public class ReadCard {
    static Path tokenFile() {
        if (System.getProperty("os.name").startsWith("Windows"))
            return Path.of(System.getenv().getOrDefault("LOCALAPPDATA", ""), "recogn", "idcard-serve.token");
        String prefix = System.getenv("WINEPREFIX");
        if (prefix == null || prefix.isEmpty()) prefix = Path.of(System.getProperty("user.home"), ".wine").toString();
        return Path.of(prefix, "drive_c", "users", System.getProperty("user.name"), "AppData", "Local", "recogn",
                       "idcard-serve.token");
    }

    public static void main(String[] args) throws Exception {
        String service = System.getenv().getOrDefault("IDCARD_SERVE", "http://127.0.0.1:17600");
        String token = System.getenv("IDCARD_TOKEN");
        if (token == null || token.isEmpty()) {
            try {
                token = Files.readString(tokenFile()).trim();
            } catch (IOException e) {
                System.err.println("no token: set IDCARD_TOKEN, or start idcard serve once as this user (it makes "
                                   + tokenFile() + ")");
                System.exit(1);
            }
        }
        HttpRequest request = HttpRequest.newBuilder(URI.create(service + "/v1/read"))
                .header("Authorization", "Bearer " + token)
                .POST(HttpRequest.BodyPublishers.noBody())
                .build();
        HttpResponse<String> response = HttpClient.newHttpClient().send(request, HttpResponse.BodyHandlers.ofString());
        // The body is the card object and its photo (200) or an error object;
        // parse it with the JSON library of your choice.
        String body = response.body();
        System.out.println(response.statusCode() + " " + body.substring(0, Math.min(200, body.length())));
        if (response.statusCode() != 200) System.exit(1);
    }
}
