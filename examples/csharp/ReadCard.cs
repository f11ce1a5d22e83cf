// ReadCard.cs - one card read through "idcard serve", in C# 5 with no package
// beyond the framework, so that it builds alike with the csc.exe that comes
// with the .NET Framework 4.5 or newer (in Windows itself), with Mono's mcs and
// in a .NET 6 or newer project (a 64-bit process is fine: the service is a
// separate 32-bit process):
//   %WINDIR%\Microsoft.NET\Framework\v4.0.30319\csc -r:System.Net.Http.dll -r:System.Runtime.Serialization.dll ReadCard.cs
//   mcs -r:System.Net.Http.dll -r:System.Runtime.Serialization.dll ReadCard.cs && mono ReadCard.exe
// It prints the card's kind and holder and saves the photo as photo.png.
//
// The service's address is IDCARD_SERVE (default http://127.0.0.1:17600). The
// token is IDCARD_TOKEN, else the token file the service made for this user:
// %LOCALAPPDATA%\recogn\idcard-serve.token on Windows, and on Linux, with the
// service under Wine, that file inside the Wine prefix (WINEPREFIX, default
// ~/.wine).
using System;
using System.IO;
using System.Net.Http;
using System.Net.Http.Headers;
using System.Runtime.Serialization;
using System.Runtime.Serialization.Json;
using System.Text;

// The parts of the answer this program uses; other keys are ignored.
[DataContract]
class Card
{
    [DataMember(Name = "kind")] public string Kind;
    [DataMember(Name = "name")] public string Name;                  // resident cards and permits
    [DataMember(Name = "chinese_name")] public string ChineseName;   // foreign cards
    [DataMember(Name = "english_name")] public string EnglishName;   // foreign cards

    public string Holder()
    {
        if (!string.IsNullOrEmpty(Name)) return Name;
        return !string.IsNullOrEmpty(ChineseName) ? ChineseName : EnglishName;
    }
}

[DataContract]
class Problem
{
    [DataMember(Name = "code")] public string Code;
    [DataMember(Name = "message")] public string Message;
}

[DataContract]
class Answer
{
    [DataMember(Name = "card")] public Card Card;
    [DataMember(Name = "photo")] public string Photo;   // a PNG data URL, or null
    [DataMember(Name = "error")] public Problem Error;
}

static class ReadCard
{
    static string TokenFile()
    {
        if (Environment.OSVersion.Platform == PlatformID.Win32NT)
            return Path.Combine(Environment.GetFolderPath(Environment.SpecialFolder.LocalApplicationData),
                                "recogn", "idcard-serve.token");
        string prefix = Environment.GetEnvironmentVariable("WINEPREFIX");
        if (string.IsNullOrEmpty(prefix))
            prefix = Path.Combine(Environment.GetFolderPath(Environment.SpecialFolder.UserProfile), ".wine");
        return Path.Combine(prefix, "drive_c", "users", Environment.UserName, "AppData", "Local", "recogn",
                            "idcard-serve.token");
    }

    static int Main()
    {
        Console.OutputEncoding = new UTF8Encoding(false);
        string service = Environment.GetEnvironmentVariable("IDCARD_SERVE") ?? "http://127.0.0.1:17600";
        string token = Environment.GetEnvironmentVariable("IDCARD_TOKEN");
        if (string.IsNullOrEmpty(token))
        {
            try
            {
                token = File.ReadAllText(TokenFile()).Trim();
            }
            catch (IOException)
            {
                Console.Error.WriteLine("no token: set IDCARD_TOKEN, or start idcard serve once as this user (it makes "
                                        + TokenFile() + ")");
                return 1;
            }
        }

        using (var http = new HttpClient())
        {
            http.DefaultRequestHeaders.Authorization = new AuthenticationHeaderValue("Bearer", token);
            HttpResponseMessage response;
            try
            {
                response = http.PostAsync(service + "/v1/read", new ByteArrayContent(new byte[0])).Result;
            }
            catch (AggregateException e)
            {
                Console.Error.WriteLine("idcard serve does not answer at " + service + ": " + e.InnerException.Message);
                return 1;
            }
            byte[] body = response.Content.ReadAsByteArrayAsync().Result;
            var answer = (Answer)new DataContractJsonSerializer(typeof(Answer)).ReadObject(new MemoryStream(body));
            if (!response.IsSuccessStatusCode)
            {
                Console.WriteLine("refused: " + (answer.Error != null ? answer.Error.Code : ((int)response.StatusCode).ToString()));
                return 1;
            }
            Console.WriteLine(answer.Card.Kind + " " + answer.Card.Holder());
            if (answer.Photo != null)
            {
                File.WriteAllBytes("photo.png", Convert.FromBase64String(answer.Photo.Substring(answer.Photo.IndexOf(',') + 1)));
                Console.WriteLine("photo: photo.png");
            }
            return 0;
        }
    }
}
