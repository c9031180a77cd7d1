// Galvora gallery viewer: opens a thumbnail's preview large over the page.
// Without this script every thumbnail still opens its preview as a plain link.
(function () {
  'use strict';
  var links = Array.prototype.slice.call(document.querySelectorAll('a.thumb'));
  if (!links.length || !window.history || !history.pushState) return;
  var words = document.body.dataset;
  var viewer, stage, info, closeButton, previousButton, nextButton;
  var current = -1;
  var pushed = false; // the open viewer has a history entry of its own
  var lastFocus = null;

  function button(cls, text, label) {
    var b = document.createElement('button');
    b.type = 'button';
    b.className = cls;
    b.textContent = text;
    b.setAttribute('aria-label', label || text);
    return b;
  }

  function build() {
    viewer = document.createElement('div');
    viewer.className = 'viewer';
    viewer.hidden = true;
    viewer.setAttribute('role', 'dialog');
    viewer.setAttribute('aria-modal', 'true');
    stage = document.createElement('div');
    stage.className = 'stage';
    info = document.createElement('div');
    info.className = 'info';
    info.setAttribute('aria-live', 'polite');
    closeButton = button('close', '\u00d7', words.close);
    previousButton = button('previous', '\u2039', words.previous);
    nextButton = button('next', '\u203a', words.next);
    viewer.append(stage, info, closeButton, previousButton, nextButton);
    document.body.appendChild(viewer);
    closeButton.addEventListener('click', close);
    previousButton.addEventListener('click', function () { step(-1); });
    nextButton.addEventListener('click', function () { step(1); });
    // A click beside the picture closes the viewer.
    viewer.addEventListener('click', function (e) {
      if (e.target === viewer || e.target === stage || e.target === info) close();
    });
    var startX = null, startY = 0;
    viewer.addEventListener('touchstart', function (e) {
      if (e.touches.length !== 1) { startX = null; return; }
      startX = e.touches[0].clientX;
      startY = e.touches[0].clientY;
    }, { passive: true });
    viewer.addEventListener('touchend', function (e) {
      if (startX === null || !e.changedTouches.length) return;
      var dx = e.changedTouches[0].clientX - startX;
      var dy = e.changedTouches[0].clientY - startY;
      startX = null;
      if (Math.abs(dx) > 40 && Math.abs(dx) > Math.abs(dy)) step(dx < 0 ? 1 : -1);
    });
  }

  // What the viewer shows of an item: its preview, or another kind of media
  // when the item says so (data-kind).
  var makers = {
    image: function (link) {
      var img = document.createElement('img');
      img.src = link.getAttribute('href');
      img.alt = link.querySelector('img') ? link.querySelector('img').alt : '';
      return img;
    },
    // A video the browser can play plays at once (the click that opened the
    // viewer lets it); another shows its poster, and the viewer's link to
    // download it.
    video: function (link) {
      var video = document.createElement('video');
      var type = link.dataset.type;
      if (!type || !video.canPlayType(type)) return poster(link);
      video.src = link.dataset.video || link.getAttribute('href');
      video.controls = true;
      video.autoplay = true;
      video.playsInline = true;
      video.poster = link.dataset.poster || '';
      // A file the browser turns down after all: its poster instead.
      video.addEventListener('error', function () {
        if (video.parentNode) video.replaceWith(poster(link));
      });
      return video;
    }
  };

  function poster(link) {
    var img = document.createElement('img');
    img.src = link.dataset.poster || '';
    img.alt = link.querySelector('img') ? link.querySelector('img').alt : '';
    return img;
  }

  function media(link) {
    return (makers[link.dataset.kind] || makers.image)(link);
  }

  // The neighbour's preview, or a video's poster (never the video itself).
  function preload(i) {
    var link = links[i];
    if (!link) return;
    if (link.dataset.kind === 'video') {
      if (link.dataset.poster) new Image().src = link.dataset.poster;
    } else if ((link.dataset.kind || 'image') === 'image') {
      new Image().src = link.getAttribute('href');
    }
  }

  function hashFor(i) {
    return '#' + encodeURIComponent(links[i].dataset.name);
  }

  function indexOfHash() {
    var name;
    try {
      name = decodeURIComponent(location.hash.slice(1));
    } catch (e) {
      return -1;
    }
    for (var i = 0; i < links.length; i++) {
      if (links[i].dataset.name === name) return i;
    }
    return -1;
  }

  function show(i) {
    if (!viewer) build();
    var link = links[i];
    current = i;
    stage.replaceChildren(media(link));
    info.replaceChildren();
    if (link.dataset.caption) info.append(document.createTextNode(link.dataset.caption));
    if (link.dataset.date) {
      var time = document.createElement('time');
      time.textContent = link.dataset.date;
      info.append(time);
    }
    if (link.dataset.download) {
      var a = document.createElement('a');
      a.href = link.dataset.download;
      a.setAttribute('download', '');
      a.textContent = link.dataset.kind === 'video' ? words.videoDownload : words.original;
      info.append(a);
    }
    previousButton.disabled = i === 0;
    nextButton.disabled = i === links.length - 1;
    if (viewer.hidden) {
      lastFocus = document.activeElement;
      viewer.hidden = false;
      document.body.classList.add('viewing');
      closeButton.focus();
    }
    preload(i + 1);
    preload(i - 1);
  }

  function hide() {
    if (!viewer || viewer.hidden) return;
    viewer.hidden = true;
    stage.replaceChildren();
    document.body.classList.remove('viewing');
    var back = links[current];
    current = -1;
    if (back) back.focus();
    else if (lastFocus) lastFocus.focus();
  }

  function open(i) {
    show(i);
    history.pushState({ galvora: true }, '', hashFor(i));
    pushed = true;
  }

  function step(d) {
    var i = current + d;
    if (current < 0 || i < 0 || i >= links.length) return;
    show(i);
    history.replaceState(history.state, '', hashFor(i));
  }

  function close() {
    if (current < 0) return;
    if (pushed) {
      history.back(); // the address loses the name; popstate hides the viewer
    } else {
      hide();
      history.replaceState(null, '', location.pathname + location.search);
    }
  }

  links.forEach(function (link, i) {
    link.addEventListener('click', function (e) {
      if (e.button !== 0 || e.metaKey || e.ctrlKey || e.shiftKey || e.altKey) return;
      e.preventDefault();
      open(i);
    });
  });

  document.addEventListener('keydown', function (e) {
    if (current < 0 || e.altKey || e.ctrlKey || e.metaKey) return;
    if (e.key === 'ArrowRight') step(1);
    else if (e.key === 'ArrowLeft') step(-1);
    else if (e.key === 'Escape') close();
    else return;
    e.preventDefault();
  });

  window.addEventListener('popstate', function () {
    var i = indexOfHash();
    if (i >= 0) {
      show(i);
    } else {
      pushed = false;
      hide();
    }
  });

  // An address naming a picture opens it.
  var first = indexOfHash();
  if (first >= 0) show(first);
})();
