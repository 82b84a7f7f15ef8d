#!/usr/bin/env python3
"""Writes the article corpus: web pages of the shapes the extractor meets (news, blogs,
documentation, long reads, lazy images, a video page, forums, recipes, ...), each with the
clutter real sites put around an article (navigation, sidebars, comments, share bars, footers,
cookie banners). The texts are our own. Run from this folder: python3 make_corpus.py"""

import html
import random

random.seed(20)

TOPICS = {
    "river": [
        "Every spring the river that runs through the valley rises above its banks, and the farmers who live along it have learned, over generations, to plan their year around the water.",
        "The floods come from snowmelt in the mountains, which arrives all at once when the weather turns warm, and from rain that falls on ground still frozen hard beneath the surface.",
        "Hydrologists at the regional office say the peak has moved two weeks earlier in the last thirty years, a shift that matches the warmer winters recorded at the upland stations.",
        "Local officials point to the new embankments, finished last autumn, which should protect the town centre from all but the worst floods, though the low fields will still go under.",
        "Some farmers welcome the water, since the silt it leaves behind keeps the meadows rich, while others have given up planting the lowest strips and let them return to reeds.",
        "The council plans a second phase of work next year, with pumps at the old mill and a channel that will carry overflow around the village instead of through its streets.",
    ],
    "bread": [
        "Sourdough begins with a starter, a mixture of flour and water in which wild yeasts and bacteria have settled, and which the baker feeds every day to keep it lively.",
        "A young starter smells sharp and a little like fruit; after a week or two it settles into a steady rhythm, doubling within a few hours of each feeding at room temperature.",
        "The dough itself needs only flour, water, salt and a spoonful of the starter, but it asks for patience: a long, slow rise develops both the flavour and the structure of the crumb.",
        "Folding the dough every half hour during the first two hours strengthens the gluten without kneading, and the baker can feel the change as the dough turns smooth and elastic.",
        "Baking in a covered pot traps the steam released by the loaf, which keeps the crust soft long enough for the bread to expand fully before it sets and browns.",
        "Once out of the oven the loaf should rest for at least an hour, because the crumb is still cooking inside, and cutting it early leaves the centre gummy and dense.",
    ],
    "compiler": [
        "A compiler reads the source of a program and turns it, step by step, into instructions that a processor can run, checking along the way that the program makes sense.",
        "The first step splits the text into tokens, such as names, numbers and symbols, and the parser then arranges those tokens into a tree that mirrors the structure of the code.",
        "Type checking walks that tree and confirms that every operation receives values of the kinds it expects, reporting an error with the line and column where it went wrong.",
        "Optimisation passes then rewrite the program into a faster but equivalent form, removing work whose result is never used and moving calculations out of loops where they can.",
        "Finally the code generator chooses machine instructions and assigns values to registers, a puzzle that is hard to solve perfectly and is usually handled with good heuristics.",
        "Modern compilers keep the stages apart behind a common intermediate form, so that one front end can serve many processors and one back end can serve many languages.",
    ],
    "lighthouse": [
        "The lighthouse on the northern point was built in 1871 from granite quarried on the island itself, and its lamp could be seen from twenty miles out on a clear night.",
        "For almost a century three keepers lived in the cottages at its foot, taking turns through the night to wind the clockwork that turned the great lens above them.",
        "Life on the point was lonely in winter, when storms could cut the island off for weeks, and the keepers kept detailed logs of the weather, the ships and the birds they saw.",
        "Automation arrived in 1964, when an electric lamp and a timer replaced the keepers, and the cottages stood empty until a trust bought them and restored them as a museum.",
        "Visitors can now climb the hundred and twelve steps to the lantern room, where the original lens still sits, although the working light is a small modern beacon beside it.",
        "The trust hopes to open a small research station in the old store rooms, where scientists could study the seabirds that nest on the cliffs below the tower each spring.",
    ],
    "garden": [
        "A small garden can feed a family through the summer if it is planned with care, with the tallest crops on the north side so they do not shade the rest of the beds.",
        "Raised beds warm up earlier in spring and drain well after heavy rain, and they keep the soil loose because nobody needs to step on it while tending the plants.",
        "Compost made from kitchen scraps and fallen leaves returns nutrients to the soil, and a heap that is turned every few weeks will be ready to use within a few months.",
        "Watering deeply once or twice a week encourages roots to grow down in search of moisture, which makes the plants far more resilient during a dry spell in high summer.",
        "Companion planting pairs crops that help each other, such as marigolds among tomatoes to deter pests, or beans that climb the stalks of sweetcorn grown beside them.",
        "At the end of the season a cover crop of clover or rye protects bare soil from winter rain and adds organic matter when it is dug back in the following spring.",
    ],
    "chess": [
        "The tournament in the old town hall drew players from eleven countries this year, and the final round was decided only after six hours of play on the top board.",
        "The winner, a nineteen-year-old student, chose a quiet opening and waited patiently for her opponent to overreach, then converted a small advantage in a long endgame.",
        "Organisers said entries had doubled since the event moved online during the pandemic, and that many of the new players had learned the game from videos and streams.",
        "Junior sections ran alongside the main event, with more than two hundred children taking part, and volunteers taught beginners in a side room throughout the week.",
        "The arbiters reported no disputes and only one late arrival, a record the organisers put down to clearer rules and a tournament hall with better lighting and quiet.",
        "Next year the event will add a rapid section on the final weekend, which the organisers hope will attract club players who cannot take a whole week away from work.",
    ],
    "battery": [
        "The new battery plant on the edge of the city will employ about a thousand people when it opens, most of them on the assembly lines that build cells for electric buses.",
        "Each cell is made from thin sheets of coated metal foil, wound into a roll and sealed in a can, and then charged slowly for the first time in a carefully controlled room.",
        "Engineers say the plant will recycle the scrap from its own lines, recovering nickel and cobalt from cells that fail their tests instead of sending them away for disposal.",
        "Residents have raised concerns about traffic on the narrow road to the site, and the company has agreed to fund a new junction and a cycle path before production begins.",
        "The regional government contributed part of the cost in return for a promise that the plant will train apprentices from the local college over the next ten years.",
        "Analysts expect demand for bus batteries to grow steadily as cities replace diesel fleets, though prices for the raw materials remain volatile from one month to the next.",
    ],
    "library": [
        "The public library reopened on Monday after a two-year renovation that added a reading garden on the roof and a workshop where members can borrow tools and sewing machines.",
        "Architects kept the original reading room with its tall windows and oak shelves, but replaced the heating and lighting so that the space is warm and bright in winter.",
        "The children's section moved to the ground floor, next to the café, so that parents with pushchairs no longer have to wait for the old and unreliable lift.",
        "Librarians say the most popular new service is the seed library, where gardeners swap seeds saved from their own plants and leave notes about how well they grew.",
        "Opening hours now run until nine in the evening on weekdays, a change requested by students who had nowhere quiet to study after their own college buildings closed.",
        "A local history archive on the top floor holds maps, photographs and letters donated by families, and volunteers are scanning them so that they can be read online.",
    ],
}

NAV = """<nav class="site-nav" role="navigation"><ul><li><a href="/">Home</a></li><li><a href="/news">News</a></li>
<li><a href="/world">World</a></li><li><a href="/sport">Sport</a></li><li><a href="/culture">Culture</a></li>
<li><a href="/about">About us</a></li><li><a href="/contact">Contact</a></li></ul></nav>"""

SIDEBAR = """<aside class="sidebar"><h3>Most read</h3><ul><li><a href="/a/1">Council approves new budget for roads</a></li>
<li><a href="/a/2">Heavy snow expected in the hills tonight</a></li><li><a href="/a/3">Five places to eat by the harbour</a></li>
<li><a href="/a/4">The quiz: how well do you know the region?</a></li></ul>
<div class="widget newsletter"><p>Sign up for our daily newsletter and never miss a story.</p><form><input type="email"><button>Sign up</button></form></div></aside>"""

FOOTER = """<footer class="site-footer"><p>Copyright 2024 The Valley Chronicle. All rights reserved.</p>
<p><a href="/privacy">Privacy</a> | <a href="/terms">Terms</a> | <a href="/cookies">Cookies</a></p></footer>"""

COMMENTS = """<section class="comments" id="comments"><h3>12 comments</h3>
<div class="comment"><p class="comment-author">riverwatcher</p><p>I have lived here for forty years and never seen anything like the last few springs, honestly.</p></div>
<div class="comment"><p class="comment-author">jm_1984</p><p>Great article, thanks for writing it. More of this, please, and less about celebrities.</p></div>
<div class="comment"><p class="comment-author">anon</p><p>Does anyone know whether the footpath by the old bridge is open again after the works?</p></div></section>"""

SHARE = """<div class="share-buttons"><a href="https://social.example/share">Share</a> <a href="https://chat.example/share">Post</a> <a href="mailto:?subject=story">Email</a></div>"""

COOKIE = """<div class="cookie-banner gdpr" role="dialog" aria-modal="true"><p>We use cookies to improve your experience. By continuing you agree to our use of cookies.</p><button>Accept</button></div>"""

RELATED = """<div class="related-articles"><h3>Related</h3><ul><li><a href="/r/1">What the weather holds for the weekend</a></li><li><a href="/r/2">Ten years of the valley festival</a></li><li><a href="/r/3">Opinion: we need more buses</a></li></ul></div>"""


def paras(topic, n=None, start=0):
    texts = TOPICS[topic][start:]
    if n is not None:
        texts = texts[:n]
    return texts


def p_tags(texts, link_every=0):
    out = []
    for i, t in enumerate(texts):
        t = html.escape(t)
        if link_every and i % link_every == 1:
            words = t.split(" ")
            words[3] = '<a href="/topics/%s">%s</a>' % (words[3].strip(",."), words[3])
            t = " ".join(words)
        out.append("<p>%s</p>" % t)
    return "\n".join(out)


def page(title, body, head_extra=""):
    return ("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>%s</title>%s"
            "<style>body{font-family:serif}</style><script>window.analytics=[];</script></head>\n"
            "<body>\n%s\n</body></html>\n" % (html.escape(title), head_extra, body))


def og(title, description, image):
    return ('<meta property="og:title" content="%s"><meta property="og:description" content="%s">'
            '<meta property="og:image" content="%s"><meta property="og:site_name" content="The Valley Chronicle">'
            % (html.escape(title), html.escape(description), image))


pages = {}

# 1. News with nav, sidebar, share bar and footer.
t = "Why the River Floods Every Spring"
pages["01-news.html"] = page(t + " | The Valley Chronicle", NAV + "\n" + SIDEBAR + """
<main><article class="story"><header><h1>%s</h1><p class="byline">By Jane Doe, environment correspondent</p>
<time datetime="2024-04-02">2 April 2024</time></header>%s
<figure><img src="/img/river.jpg" alt="The river in flood"><figcaption>The river near the old mill in March.</figcaption></figure>
%s</article></main>%s
%s""" % (t, SHARE, p_tags(paras("river"), link_every=2), RELATED, FOOTER), og(t, paras("river")[0], "/img/river.jpg"))

# 2. Blog with comments.
t = "Notes on a Sourdough Starter"
pages["02-blog.html"] = page(t + " - Crumb and Crust", """
<header class="blog-header"><a href="/">Crumb and Crust</a><p class="tagline">A baking blog</p></header>%s
<div class="container"><div class="post hentry"><h2 class="entry-title">%s</h2><div class="entry-meta">Posted on 3 May 2024 by Sam</div>
<div class="entry-content">%s
<blockquote><p>Bread is the one food that rewards patience more than skill.</p></blockquote></div></div>
%s<div class="sidebar widget-area"><h3>Archives</h3><ul><li><a href="/2024/04">April 2024</a></li><li><a href="/2024/03">March 2024</a></li></ul></div></div>
%s""" % (NAV, t, p_tags(paras("bread")), COMMENTS, FOOTER))

# 3. Documentation with a table of contents, code and a table.
t = "How a Compiler Works"
code = html.escape("int main() {\n  int total = 0;\n  for (int i = 0; i < 10; ++i) total += i;\n  return total < 100 ? 0 : 1;\n}")
pages["03-docs.html"] = page(t + " — Developer Guide", """
<div class="docs-header"><a href="/docs">Docs</a> <input type="search" placeholder="Search"></div>
<div class="docs-layout"><nav class="toc" role="navigation"><h4>Contents</h4><ul><li><a href="#lex">Lexing</a></li><li><a href="#parse">Parsing</a></li><li><a href="#types">Types</a></li><li><a href="#opt">Optimisation</a></li></ul></nav>
<div class="content" role="main"><h1>%s</h1>%s
<h2 id="example">An example</h2><p>The following program is compiled in every stage described above, and its loop is the part that the optimiser changes the most.</p>
<pre><code class="language-c">%s</code></pre>
<h2 id="stages">The stages</h2>
<table><thead><tr><th>Stage</th><th>Input</th><th>Output</th></tr></thead><tbody>
<tr><td>Lexer</td><td>text</td><td>tokens</td></tr><tr><td>Parser</td><td>tokens</td><td>syntax tree</td></tr>
<tr><td>Checker</td><td>syntax tree</td><td>typed tree</td></tr><tr><td>Generator</td><td>typed tree</td><td>machine code</td></tr></tbody></table>
%s</div></div>
<div class="docs-footer footer">Edit this page on the project site. Last updated 2024.</div>""" % (t, p_tags(paras("compiler", 4)), code, p_tags(paras("compiler", start=4))))

# 4. Long-form with sections, headings and pull quotes.
t = "The Keepers of the Northern Light"
sections = []
for i, (head, text) in enumerate(zip(["Granite from the island", "The long nights", "Automation", "A new life"],
                                     [paras("lighthouse")[0:2], paras("lighthouse")[2:3], paras("lighthouse")[3:4], paras("lighthouse")[4:6]])):
    sections.append("<section><h2>%s</h2>%s</section>" % (head, p_tags(text + [paras("library")[i]])))
pages["04-longform.html"] = page(t, NAV + """
<div class="hero"><h1 class="hero-title">%s</h1><p class="standfirst">A century and a half on the edge of the sea.</p></div>
<article class="longform">%s<blockquote class="pullquote"><p>The lamp could be seen from twenty miles out.</p></blockquote></article>
%s""" % (t, "\n".join(sections), FOOTER))

# 5. Lazy images (data-src, srcset, noscript).
t = "A Garden That Feeds a Family"
imgs = ['<p><img class="lazy" data-src="/img/garden-%d.jpg" src="data:image/gif;base64,R0lGOD" alt="Garden %d"></p>' % (i, i) for i in range(3)]
body = []
for i, text in enumerate(paras("garden")):
    body.append("<p>%s</p>" % html.escape(text))
    if i < 3:
        body.append(imgs[i])
body.append('<p><img srcset="/img/beds-small.jpg 480w, https://cdn.example/beds-large.jpg 1200w" alt="Raised beds"></p>')
body.append('<noscript><img src="https://cdn.example/fallback.jpg" alt="Fallback"></noscript>')
pages["05-lazy-images.html"] = page(t, NAV + '<div class="article-body">%s</div>%s%s' % ("\n".join(body), SIDEBAR, FOOTER))

# 6. Video page: an embedded player and a description.
t = "Watch: The Final Round of the Town Hall Tournament"
pages["06-video.html"] = page(t, NAV + """
<div class="video-page"><h1>%s</h1><div class="player"><iframe src="https://www.youtube.com/embed/abc123XYZ_0" width="640" height="360" allowfullscreen></iframe></div>
<div class="video-description">%s</div><div class="video-tags tags"><a href="/t/chess">chess</a> <a href="/t/events">events</a></div></div>
%s%s""" % (t, p_tags(paras("chess")), RELATED, FOOTER))

# 7. Old-school page: <br><br> paragraphs and font tags in a table layout.
t = "Battery Plant to Open in Spring"
brs = "<br><br>\n".join(html.escape(x) for x in paras("battery"))
pages["07-oldschool.html"] = page(t, """
<table width="100%%"><tr><td width="20%%" class="menu"><a href="/">Home</a><br><a href="/news">News</a><br><a href="/links">Links</a></td>
<td><font face="Arial" size="2"><b>%s</b><br><br>%s</font></td></tr></table>
<center><font size="1">Site by a local web shop. Best viewed at 1024x768.</font></center>""" % (t, brs))

# 8. Divs only, no paragraphs.
t = "The Library Reopens With a Garden on the Roof"
divs = "\n".join("<div>%s</div>" % html.escape(x) for x in paras("library"))
pages["08-divs-only.html"] = page(t, NAV + '<div id="main-content"><div class="headline">%s</div>%s</div>%s' % (html.escape(t), divs, FOOTER))

# 9. Cookie banner, modal and a newsletter popup around the article.
t = "Chess Tournament Draws Players From Eleven Countries"
pages["09-cookie-modal.html"] = page(t, COOKIE + NAV + """
<div class="popup newsletter-popup"><h2>Subscribe!</h2><p>Get the best stories in your inbox every morning for free.</p></div>
<article>%s</article>%s""" % (p_tags(paras("chess"), link_every=3), FOOTER))

# 10. Recipe with ingredient and step lists.
t = "Country Sourdough Loaf"
pages["10-recipe.html"] = page(t + " | Recipes", NAV + """
<div class="recipe"><h1>%s</h1><p class="recipe-intro">%s %s</p>
<h2>Ingredients</h2><ul class="ingredients"><li>500 g strong white flour</li><li>350 g water</li><li>100 g active starter</li><li>10 g salt</li></ul>
<h2>Method</h2><ol class="steps"><li>Mix the flour and water and leave the dough to rest for an hour before adding anything else.</li>
<li>Add the starter and the salt, squeezing them through the dough until they are fully mixed in.</li>
<li>Fold the dough every half hour for two hours, then leave it to rise until it has grown by half.</li>
<li>Shape the loaf, prove it overnight in the fridge and bake it in a covered pot in a very hot oven.</li></ol>
<p>%s</p></div>%s%s""" % (t, html.escape(paras("bread")[0]), html.escape(paras("bread")[2]), html.escape(paras("bread")[5]), COMMENTS, FOOTER))

# 11. Forum thread: the first post is the article.
t = "Raised beds or in-ground? - Gardening Forum"
posts = "".join('<div class="post-row"><div class="post-author">user%d</div><div class="post-body"><p>%s</p></div></div>' % (i, html.escape(x)) for i, x in enumerate(paras("garden", 4)))
pages["11-forum.html"] = page(t, NAV + '<div class="forum-thread"><h1>Raised beds or in-ground?</h1>%s</div><div class="pagination"><a href="?p=2">2</a> <a href="?p=3">3</a></div>%s' % (posts, FOOTER))

# 12. Interview: questions in bold.
t = "Interview: The Engineer Behind the Battery Plant"
qa = []
for q, a in zip(["Why here?", "What happens to the scrap?", "What about the traffic?", "And the apprentices?"], paras("battery")[1:5]):
    qa.append("<p><strong>%s</strong></p><p>%s</p>" % (q, html.escape(a)))
pages["12-interview.html"] = page(t, NAV + '<div class="interview-content"><h1>%s</h1><p class="intro">%s</p>%s</div>%s%s' % (t, html.escape(paras("battery")[0]), "".join(qa), SHARE, FOOTER))

# 13. Listicle: an image and a heading per item.
t = "Six Things to Know Before Visiting the Lighthouse"
items = "".join('<h2>%d. %s</h2><img src="/img/l%d.jpg" alt=""><p>%s</p>' % (i + 1, h, i, html.escape(x))
                for i, (h, x) in enumerate(zip(["The stone", "The keepers", "The logs", "The timer", "The steps", "The birds"], paras("lighthouse"))))
pages["13-listicle.html"] = page(t, NAV + '<div class="listicle article-content">%s</div>%s%s' % (items, RELATED, FOOTER))

# 14. Press release with contact box and boilerplate.
t = "City Library Announces Extended Opening Hours"
pages["14-press.html"] = page(t, NAV + """<div class="press-release"><h1>%s</h1><p><strong>FOR IMMEDIATE RELEASE</strong></p>%s
<div class="contact-box contact"><p>Media contact: press office, telephone 0100 000 000.</p></div></div>%s""" % (t, p_tags(paras("library")), FOOTER))

# 15. An article split into pages, with pagination and tags.
t = "The Compiler's Back End, Part Two"
pages["15-paginated.html"] = page(t, NAV + """<div class="entry"><h1>%s</h1>%s
<div class="pager"><a href="?page=1">Previous</a> <a href="?page=3">Next</a></div><div class="tags">Tags: <a href="/t/c">compilers</a></div></div>%s%s""" % (t, p_tags(paras("compiler", start=2)), SIDEBAR, FOOTER))

# 16. Microdata article in a complex layout with ads.
t = "Spring Planting: A Beginner's Calendar"
pages["16-microdata.html"] = page(t, NAV + """<div class="layout"><div class="col-left"><div class="ad-banner -ad-">Advertisement</div></div>
<div class="col-main" itemscope itemtype="https://schema.org/Article"><h1 itemprop="headline">%s</h1><span itemprop="author">R. Green</span>
<div itemprop="articleBody">%s</div></div><div class="col-right sidebar">%s</div></div>%s""" % (t, p_tags(paras("garden", start=1)), RELATED, FOOTER))

# 17. A short page: little text.
t = "Road Closed on Thursday"
pages["17-short.html"] = page(t, NAV + '<article><h1>%s</h1><p>The road to the harbour will be closed on Thursday from nine until noon for repairs to the bridge.</p><p>Buses will use the coast road instead.</p></article>%s' % (t, FOOTER))

# 18. Hidden elements and an aria-hidden block inside the article.
t = "The Bread That Takes Two Days"
pages["18-hidden.html"] = page(t, NAV + """<div class="post-content"><h1>%s</h1><div style="display: none"><p>This hidden block is a tracking fallback and should never appear in the article at all.</p></div>
%s<div aria-hidden="true"><p>Screen-reader-hidden decorative text that repeats the headline for layout.</p></div></div>%s""" % (t, p_tags(paras("bread", start=1)), FOOTER))

# 19. News site with heavy link lists inside the article container.
t = "Work Starts on the Flood Channel"
links = "".join('<li><a href="/more/%d">More on the floods, part %d</a></li>' % (i, i) for i in range(12))
pages["19-linkheavy.html"] = page(t, NAV + """<div id="content"><div class="article-text"><h1>%s</h1>%s</div>
<div class="more-links"><ul>%s</ul></div>%s</div>%s""" % (t, p_tags(paras("river", start=2), link_every=2), links, COMMENTS, FOOTER))

# 20. Non-English (French) article with accents.
t = "La bibliothèque rouvre ses portes"
fr = ["La bibliothèque municipale a rouvert lundi après deux ans de travaux, avec un jardin de lecture sur le toit et un atelier où les membres peuvent emprunter des outils.",
      "Les architectes ont conservé la salle de lecture d'origine, avec ses hautes fenêtres et ses étagères en chêne, mais ont remplacé le chauffage et l'éclairage.",
      "La section des enfants a déménagé au rez-de-chaussée, à côté du café, afin que les parents avec des poussettes n'aient plus à attendre l'ancien ascenseur.",
      "Les bibliothécaires affirment que le nouveau service le plus populaire est la grainothèque, où les jardiniers échangent des graines récoltées sur leurs propres plantes.",
      "Les horaires d'ouverture s'étendent désormais jusqu'à vingt et une heures en semaine, un changement demandé par les étudiants qui n'avaient nulle part où travailler."]
pages["20-french.html"] = page(t, NAV + '<article class="article"><h1>%s</h1>%s</article>%s' % (t, p_tags(fr), FOOTER))

# 21. Article with a data table and footnotes.
t = "Flood Levels Recorded at the Old Mill"
rows = "".join("<tr><td>%d</td><td>%.1f m</td><td>%s</td></tr>" % (1990 + 3 * i, 2.1 + 0.13 * i, ["March", "April"][i % 2]) for i in range(11))
pages["21-datatable.html"] = page(t, NAV + """<div class="article-body"><h1>%s</h1>%s
<table class="data"><caption>Peak levels</caption><tr><th>Year</th><th>Level</th><th>Month</th></tr>%s</table>
%s<ol class="footnotes"><li id="fn1">Levels measured at the mill gauge, corrected for the 1998 recalibration.</li></ol></div>%s""" % (t, p_tags(paras("river", 3)), rows, p_tags(paras("river", start=3)), FOOTER))

# 22. Second long-form piece with figures and captions, inside nested wrappers.
t = "What the Battery Boom Means for the City"
figs = "".join('<figure><img src="/img/plant-%d.jpg" alt="Plant %d"><figcaption>Inside the plant, hall %d.</figcaption></figure><p>%s</p>' % (i, i, i, html.escape(x)) for i, x in enumerate(paras("battery")))
pages["22-figures.html"] = page(t, NAV + '<div class="wrapper"><div class="inner"><div class="main-column"><article class="feature"><h1>%s</h1>%s</article></div></div></div>%s%s' % (t, figs, SIDEBAR, FOOTER))

# 23. A news article whose paragraphs stand in their own block, after the lead picture and the
# share widgets (tables of icon links, a custom element, a share script) in one wrapper.
t = "The Harbour, the Plant and the Library"
icons = "".join('<td><a href="%s"><img src="/icons/%s.png" alt="" width="24"></a></td>' % (href, name)
                for href, name in [("https://social.example/share?u=/2024/harbour", "social"),
                                   ("https://chat.example/share?u=/2024/harbour", "chat"),
                                   ("https://pins.example/share?u=/2024/harbour", "pins"),
                                   ("mailto:?subject=harbour", "mail"), ("/print/2024/harbour", "print")])
share_table = '<table class="share-icons"><tr>%s</tr></table>' % icons
story = paras("river") + paras("battery") + paras("library") + paras("lighthouse", 2)
pages["23-share-widgets.html"] = page(t + " | The Valley Chronicle", NAV + """
<main><article class="news-article"><h1>%s</h1><p class="byline">By Jane Doe</p>
<div class="clearfix"><figure class="lead-picture"><img src="/img/harbour.jpg" alt="The harbour at dawn"><figcaption>The harbour at dawn, seen from the old lighthouse on the northern point, with the new plant behind it.</figcaption></figure>
%s<share-count data-url="/2024/harbour" data-networks="social,chat,pins"></share-count><script>shareBar.init({url: location.href, counts: true});</script>%s
<div class="articleBody">%s</div></div></article></main>%s
%s""" % (t, share_table, share_table, p_tags(story, link_every=4), SIDEBAR, FOOTER), og(t, story[0], "/img/harbour.jpg"))

# 24. A news story told as a timeline of short lines without commas, below a lead picture whose
# long caption stands beside it in a block of its own.
t = "A Day of Floods in the Valley"
lines = ["At dawn the river rose above the old stone bridge.",
         "By six the lower fields were under water.",
         "The first families left the farms by the mill.",
         "Volunteers filled sandbags in the church hall.",
         "The school opened its doors as a shelter.",
         "At eight the road to the harbour was closed.",
         "Firefighters pumped water from the bakery cellar.",
         "The council asked people to stay away from the banks.",
         "A tractor pulled a stranded van out of the ford.",
         "The new embankments held along the town centre.",
         "At noon the rain eased for the first time.",
         "Soup was served to everyone in the shelter.",
         "Hydrologists said the peak would come in the afternoon.",
         "The water reached the steps of the town hall.",
         "Farmers moved their sheep to the upland pastures.",
         "The old mill race overflowed into the lane.",
         "At four the river began to fall.",
         "The road to the harbour opened again at six.",
         "Families returned to check their houses before dark.",
         "The shelter stayed open through the night.",
         "Engineers will inspect the bridge in the morning.",
         "The council thanked the volunteers for their work.",
         "Cleaning up will take the rest of the week.",
         "The mill owners say the silt will enrich the meadows."]
caption = ("The river at its highest seen from the tower of the town hall with the stone bridge "
           "and the bakery and the mill and the church and the school below it, the lower fields "
           "and the ford and the road to the harbour all under water, and in the distance the new "
           "embankments that were finished last autumn holding along the town centre, as the "
           "volunteers and the firefighters and the farmers with their tractors worked through the "
           "morning, while the rain that had fallen all night long eased at last around noon and "
           "the first families who had left their farms by the mill looked down from the upland road.")
pages["24-timeline.html"] = page(t + " | The Valley Chronicle", NAV + """
<div class="top"><div class="story-lead"><h1>%s</h1><figure><img src="/img/flood.jpg" alt="The flooded valley"></figure><p class="caption">%s</p></div></div>
<div class="wide"><div class="col-wide"><div class="timeline">%s</div></div></div>%s
%s""" % (t, caption, p_tags(lines), SIDEBAR, FOOTER))

for name, text in pages.items():
    with open(name, "w", encoding="utf-8") as f:
        f.write(text)
print("wrote %d pages" % len(pages))
